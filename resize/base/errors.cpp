// Messages of the error classes.
#include "base/errors.h"

#include "base/messages.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "base/winpath.h"
#endif

#if defined(__GNUC__)
// The return address is that of the function the macro expands in, so each constructor using it
// must stay out of line. Inlined, it would report its caller's caller.
#define JR_NOINLINE __attribute__((noinline))
#define JR_CALLER_ADDRESS() __builtin_return_address(0)
#else
#define JR_NOINLINE
#define JR_CALLER_ADDRESS() nullptr
#endif

namespace jr {

// A null address means "use my own caller". Constructors of derived classes pass their own return
// address up, since otherwise the place recorded here would lie inside them.
JR_NOINLINE Exception::Exception(const std::string& message, const void* address)
    : std::runtime_error(message), address_(address ? address : JR_CALLER_ADDRESS()) {}

JR_NOINLINE EJPEG::EJPEG(int code)
    : EInvalidGraphic(messages::jpegError(code), JR_CALLER_ADDRESS()), code_(code) {}

JR_NOINLINE EStreamOutOfMemory::EStreamOutOfMemory()
    : EStreamError(messages::kStreamOutOfMemory, JR_CALLER_ADDRESS()) {}

// An exception_ptr gives no access to its type, so the error is thrown again and sorted by the
// handlers. The pointer must not be null.
bool isInOutError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError&) {
        return true;
    } catch (...) {
        return false;
    }
}

JR_NOINLINE EInOutError::EInOutError(int code)
    : Exception(messages::inOutError(code), JR_CALLER_ADDRESS()), code_(code) {}

JR_NOINLINE EInOutError::EInOutError(int code, const std::string& text, const void* address)
    : Exception(text, address), code_(code) {}

namespace {
// The errno values that have a code of their own; any other keeps its number.
struct ErrnoCode {
    int err;
    int code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, messages::kFileNotFound},
    {ENOTDIR, messages::kInvalidFilename},
    {ENAMETOOLONG, messages::kInvalidFilename},
    {EINVAL, messages::kInvalidFilename},
    {EMFILE, messages::kTooManyOpenFiles},
    {ENFILE, messages::kTooManyOpenFiles},
    {EACCES, messages::kFileAccessDenied},
    {EPERM, messages::kFileAccessDenied},
    {ENOSPC, messages::kDiskFull},
};

// The code for an errno value, or 0 where it has none.
int codeOfErrno(int err) {
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.err == err)
            return e.code;
    // 0 can stand for "none" because no code in the table is 0.
    return 0;
}
} // namespace

JR_NOINLINE EInOutError EInOutError::fromErrno(int err) {
    if (const int code = codeOfErrno(err))
        return EInOutError(code, messages::inOutError(code), JR_CALLER_ADDRESS());
    // The text comes from ioError, not inOutError, because an errno may equal an unrelated code:
    // on Linux EIO is 5, which inOutError would call "File access denied".
    return EInOutError(err, messages::ioError(err), JR_CALLER_ADDRESS());
}

std::string systemErrorText(int err) {
#ifdef _WIN32
    // The error codes of the file layer are the system's own there.
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no
    // arguments are given.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n ? narrow(std::wstring(buffer, n)) : messages::systemError(err);
    if (buffer)
        ::LocalFree(buffer);
#else
    std::string text = std::strerror(err);
#endif
    // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed, from
    // passing as control characters. "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == ' ' || text.back() == '.' ||
                             static_cast<unsigned char>(text.back()) < 0x20))
        text.pop_back();
    return text;
}

std::string cannotOpenMessage(const std::string& path, int err) {
    return messages::cannotOpenFile(path, systemErrorText(err));
}

std::string cannotCreateMessage(const std::string& path, int err) {
    return messages::cannotCreateFile(path, systemErrorText(err));
}

} // namespace jr
