// Windows file access for pictures: whole reads, and write-back through a temporary file, with
// UTF-8 paths inside the core and UTF-16 at the API.
#include "fileio.h"

#include "errors.h"
#include "winpath.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <random>

#include <windows.h>

namespace jr {

namespace {

class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    void reset(HANDLE h) {
        if (valid())
            ::CloseHandle(h_);
        h_ = h;
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Closes and reports whether the close succeeded.
    bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || ::CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

constexpr DWORD kChunk = DWORD{1} << 30;

bool writeAll(HANDLE h, const uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, kChunk));
        DWORD wrote = 0;
        if (!::WriteFile(h, data + done, want, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

bool readAll(HANDLE h, uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, kChunk));
        DWORD got = 0;
        if (!::ReadFile(h, data + done, want, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// The whole content of an open file, from its start.
Bytes readContent(HANDLE h, std::size_t size) {
    Bytes data;
    try {
        data.resize(size);
    } catch (const std::exception&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    if (!readAll(h, data.data(), data.size()))
        throw EReadError("Stream read error");
    return data;
}

bool seek(HANDLE h, std::size_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

// The file a path leads to, links followed; the path itself when it names nothing yet.
std::wstring resolveTarget(const std::wstring& path) {
    Handle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid())
        return path;
    wchar_t buffer[32768];
    const DWORD n = ::GetFinalPathNameByHandleW(h.get(), buffer, 32768, FILE_NAME_NORMALIZED);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : path;
}

std::wstring folderOf(const std::wstring& file) {
    const auto slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : file.substr(0, slash);
}

std::wstring baseName(const std::wstring& file) {
    const auto slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? file : file.substr(slash + 1);
}

// A hidden name beside the picture that fits the name limit: 255 UTF-16 units on Windows, and
// 255 bytes of UTF-8 where the files live on a Unix file system (under Wine, or on a share).
std::wstring temporaryName(const std::wstring& folder, const std::wstring& base,
                           std::mt19937& random) {
    constexpr std::size_t kRoom = 255 - 8; // "." and "." plus six hexadecimal digits
    std::wstring stem = base;
    while (!stem.empty() && (stem.size() > kRoom || narrow(stem).size() > kRoom)) {
        stem.pop_back();
        if (!stem.empty() && IS_HIGH_SURROGATE(stem.back()))
            stem.pop_back();
    }
    wchar_t suffix[8];
    ::swprintf(suffix, 8, L"%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    return folder + L"\\." + stem + L"." + suffix;
}

bool tryInPlaceAfterCreate(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ||
           err == ERROR_WRITE_PROTECT;
}
bool tryInPlaceAfterRename(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ||
           err == ERROR_NOT_SAME_DEVICE || err == ERROR_NOT_SUPPORTED ||
           err == ERROR_INVALID_FUNCTION || err == ERROR_LOCK_VIOLATION;
}

bool restoreInPlace(HANDLE h, const Bytes& old) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (seek(h, 0) && writeAll(h, old.data(), old.size()) && seek(h, old.size()) &&
            ::SetEndOfFile(h) && ::FlushFileBuffers(h))
            return true;
    }
    return false;
}

// Overwrites the file where it is: the length reserved first, the old bytes kept in memory and
// put back when anything fails after the first changed byte; never cut short first.
void writeInPlace(const std::string& path, const std::wstring& target, const Bytes& data) {
    Handle h(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        throw EFCreateError(cannotCreateMessage(path, static_cast<int>(::GetLastError())));
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(h.get(), &size))
        throw EFCreateError(cannotCreateMessage(path, static_cast<int>(::GetLastError())));
    const Bytes old = readContent(h.get(), static_cast<std::size_t>(size.QuadPart));

    FILE_ALLOCATION_INFO reserve;
    reserve.AllocationSize.QuadPart = static_cast<LONGLONG>(data.size());
    // Where the file system cannot reserve, the write goes on without; only a full disk stops
    // it here, before anything has changed.
    if (!::SetFileInformationByHandle(h.get(), FileAllocationInfo, &reserve, sizeof reserve)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL)
            throw EWriteError("Stream write error");
    }
    const bool written = seek(h.get(), 0) && writeAll(h.get(), data.data(), data.size()) &&
                         seek(h.get(), data.size()) && ::SetEndOfFile(h.get()) &&
                         ::FlushFileBuffers(h.get());
    if (!written) {
        restoreInPlace(h.get(), old);
        throw EWriteError("Stream write error");
    }
    h.close(); // the new content is on the disk
}

} // namespace

Bytes readWholeFile(const std::string& path) {
    const std::wstring wide = widen(path);
    Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        throw EFOpenError(cannotOpenMessage(path, static_cast<int>(::GetLastError())));
    // A pipe or a device is refused, never waited on.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK)
        throw EPictureError("Рисунок \"" + path + "\" не изменён: это не обычный файл.");
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(h.get(), &size))
        throw EFOpenError(cannotOpenMessage(path, static_cast<int>(::GetLastError())));
    return readContent(h.get(), static_cast<std::size_t>(size.QuadPart));
}

bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file) {
    Handle h(::CreateFileW(widen(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

void writeFileSafely(const std::string& path, const Bytes& data) {
    const std::wstring target = resolveTarget(widen(path));
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // A read-only file, or a folder, may not be written.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            throw EFCreateError(cannotCreateMessage(path, ERROR_ACCESS_DENIED));
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        throw EFCreateError(cannotCreateMessage(path, static_cast<int>(::GetLastError())));
    }

    // The new file takes the old one's attributes, so that the rename keeps them.
    const DWORD keep =
        exists ? (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED))
               : 0;
    const std::wstring folder = folderOf(target);
    std::mt19937 random(static_cast<unsigned>(::GetTickCount()) ^
                        static_cast<unsigned>(::GetCurrentProcessId()));
    std::wstring temp;
    Handle h;
    DWORD err = 0;
    for (int attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
        temp = temporaryName(folder, baseName(target), random);
        h.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              keep ? keep : FILE_ATTRIBUTE_NORMAL, nullptr));
        err = h.valid() ? 0 : ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!h.valid()) {
        if (exists && tryInPlaceAfterCreate(err)) {
            writeInPlace(path, target, data);
            return;
        }
        throw EFCreateError(cannotCreateMessage(path, static_cast<int>(err)));
    }
    bool ok = writeAll(h.get(), data.data(), data.size()) && ::FlushFileBuffers(h.get());
    ok = h.close() && ok;
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        throw EWriteError("Stream write error");
    }
    if (!::MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        err = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        if (exists && tryInPlaceAfterRename(err)) {
            writeInPlace(path, target, data);
            return;
        }
        throw EFCreateError(cannotCreateMessage(path, static_cast<int>(err)));
    }
}

} // namespace jr
