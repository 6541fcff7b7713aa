// The copies kept while pictures are overwritten in place, on Windows: making one in the
// user's local application data folder, and putting pictures back from them at start-up.
#include "errors.h"
#include "messages.h"
#include "recovery.h"
#include "win.h"
#include "winpath.h"

#include <atomic>
#include <vector>

namespace jr {

using win::Handle;
using win::seek;
using win::writeAll;

namespace {

// The per-user folder that holds the copies kept while pictures are overwritten in place.
std::wstring recoveryFolder() {
    wchar_t base[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, 32768);
    if (n == 0 || n >= 32768)
        return {};
    const std::wstring folder = extendedPath(std::wstring(base, n) + L"\\jpgresize");
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

} // namespace

namespace win {

// The picture's identity, its old bytes and its path, written and flushed before anything of
// the picture changes.
RecoveryCopy::RecoveryCopy(const std::string& path, const std::wstring& target, HANDLE picture,
                           const Bytes& old, std::size_t newLength) {
    const std::wstring folder = recoveryFolder();
    DWORD err = ERROR_PATH_NOT_FOUND;
    recovery::Record record;
    if (!folder.empty() && win::identityOfHandle(picture, record.identity)) {
        static std::atomic<unsigned> counter{0};
        name_ = folder + L"\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++) + widen(recovery::kSuffix);
        h_.reset(::CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        err = ::GetLastError();
        if (h_.valid()) {
            record.target = narrow(target);
            record.oldLength = old.size();
            record.newLength = newLength;
            record.checksum = recovery::checksum(old.data(), old.size());
            const Bytes head = recovery::header(record);
            if (writeAll(h_.get(), head.data(), head.size()) &&
                writeAll(h_.get(), old.data(), old.size()) && ::FlushFileBuffers(h_.get()))
                return;
            err = ::GetLastError();
            h_.close();
            ::DeleteFileW(name_.c_str());
        }
    }
    // Without a copy a kill would leave a cut picture: better not to write in place at all.
    throw EPictureError(
        messages::noRecoveryCopy(path, narrow(folder), systemErrorText(static_cast<int>(err))));
}

// The picture is whole again, old or new: the copy goes.
void RecoveryCopy::discard() {
    h_.close();
    ::DeleteFileW(name_.c_str());
}

} // namespace win

bool recovery::identityOf(const std::string& path, Identity& identity) {
    // No access asked: the identity of a file that another program holds open is read too.
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.valid() && win::identityOfHandle(h.get(), identity);
}

void recoverInterruptedWrites() {
    const std::wstring folder = recoveryFolder();
    if (folder.empty())
        return;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileW((folder + L"\\*" + widen(recovery::kSuffix)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& name : names) {
        const std::wstring file = folder + L"\\" + name;
        Bytes raw;
        {
            // A copy another instance holds open belongs to a write going on there.
            Handle h(::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            LARGE_INTEGER size;
            if (!h.valid() || !::GetFileSizeEx(h.get(), &size))
                continue;
            try {
                raw = win::readContent(h.get(), static_cast<std::size_t>(size.QuadPart));
            } catch (const Exception&) {
                continue;
            }
        }
        recovery::Record record;
        std::size_t offset = 0;
        if (recovery::decode(raw, record, offset)) {
            Handle picture(::CreateFileW(extendedPath(widen(record.target)).c_str(),
                                         GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            recovery::Identity identity;
            LARGE_INTEGER size;
            if (picture.valid() && win::identityOfHandle(picture.get(), identity) &&
                ::GetFileSizeEx(picture.get(), &size) &&
                recovery::isCutPicture(record, identity, static_cast<uint64_t>(size.QuadPart))) {
                const std::size_t length = raw.size() - offset;
                const bool back = seek(picture.get(), 0) &&
                                  writeAll(picture.get(), raw.data() + offset, length) &&
                                  seek(picture.get(), length) && ::SetEndOfFile(picture.get()) &&
                                  ::FlushFileBuffers(picture.get());
                if (!back)
                    continue; // kept for the next start
            }
        }
        ::DeleteFileW(file.c_str());
    }
}

} // namespace jr
