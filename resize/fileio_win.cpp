// Windows file access for pictures: whole reads, and write-back through a temporary file, with
// UTF-8 paths inside the core and UTF-16 at the API.
#include "fileio.h"

#include "errors.h"
#include "messages.h"
#include "recovery.h"
#include "winpath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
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
        throw EStreamOutOfMemory();
    }
    if (!readAll(h, data.data(), data.size()))
        throw EReadError(messages::kStreamReadError);
    return data;
}

bool seek(HANDLE h, std::size_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

// The file a path leads to: a symbolic link's target, so that the rename replaces the target
// and the link stays; the path itself for any other file, or when it names nothing yet. Only a
// link is resolved, and only to a name that leads to the same file: the system's final name of
// a file may drop a trailing dot or space of its own.
std::wstring resolveTarget(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    Handle h(::CreateFileW(path.c_str(), 0, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION linked, named;
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &linked))
        return path;
    wchar_t buffer[32768];
    const DWORD n = ::GetFinalPathNameByHandleW(h.get(), buffer, 32768, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 32768)
        return path;
    const std::wstring target(buffer, n);
    Handle t(::CreateFileW(target.c_str(), 0, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!t.valid() || !::GetFileInformationByHandle(t.get(), &named) ||
        named.dwVolumeSerialNumber != linked.dwVolumeSerialNumber ||
        named.nFileIndexHigh != linked.nFileIndexHigh ||
        named.nFileIndexLow != linked.nFileIndexLow)
        return path;
    return target;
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

// The identity of an open file: the 128-bit file id where the file system gives one (on NTFS its
// sequence number tells a reused file number from the file that had it), else the 64-bit index.
bool identityOfHandle(HANDLE h, recovery::Identity& id) {
    id = {};
    FILE_ID_INFO full;
    if (::GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
        uint64_t low = 0, high = 0;
        static_assert(sizeof full.FileId.Identifier == 16);
        std::memcpy(&low, full.FileId.Identifier, 8);
        std::memcpy(&high, full.FileId.Identifier + 8, 8);
        id.volume = full.VolumeSerialNumber;
        id.file = low;
        id.fileHigh = high;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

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

// A copy of the old bytes and the picture's path in the user's own folder, flushed to disk
// before the first byte of the picture changes, and held open without sharing while the write
// goes on, so that another instance's start-up leaves it alone. Removed once the picture is
// whole again.
class RecoveryCopy {
  public:
    RecoveryCopy(const std::string& path, const std::wstring& target, HANDLE picture,
                 const Bytes& old, std::size_t newLength) {
        const std::wstring folder = recoveryFolder();
        DWORD err = ERROR_PATH_NOT_FOUND;
        recovery::Record record;
        if (!folder.empty() && identityOfHandle(picture, record.identity)) {
            static std::atomic<unsigned> counter{0};
            name_ = folder + L"\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter++) + widen(recovery::kSuffix);
            h_.reset(::CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // The picture is whole again, old or new: the copy goes.
    void discard() {
        h_.close();
        ::DeleteFileW(name_.c_str());
    }

  private:
    std::wstring name_;
    Handle h_;
};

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
    RecoveryCopy copy(path, target, h.get(), old, data.size());

    FILE_ALLOCATION_INFO reserve;
    reserve.AllocationSize.QuadPart = static_cast<LONGLONG>(data.size());
    // Where the file system cannot reserve, the write goes on without; only a full disk stops
    // it here, before anything has changed.
    if (!::SetFileInformationByHandle(h.get(), FileAllocationInfo, &reserve, sizeof reserve)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) {
            copy.discard();
            throw EWriteError(messages::kStreamWriteError);
        }
    }
    const bool written = seek(h.get(), 0) && writeAll(h.get(), data.data(), data.size()) &&
                         seek(h.get(), data.size()) && ::SetEndOfFile(h.get()) &&
                         ::FlushFileBuffers(h.get());
    if (!written) {
        if (restoreInPlace(h.get(), old))
            copy.discard();
        throw EWriteError(messages::kStreamWriteError);
    }
    copy.discard();
    h.close(); // the new content is on the disk
}

} // namespace

namespace {
FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp s;
    s.volume = info.dwVolumeSerialNumber;
    s.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    s.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    s.modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                      info.ftLastWriteTime.dwLowDateTime);
    return s;
}
} // namespace

Bytes readWholeFile(const std::string& path, FileStamp* stamp) {
    const std::wstring wide = extendedPath(widen(path));
    Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        throw EFOpenError(cannotOpenMessage(path, static_cast<int>(::GetLastError())));
    // A pipe or a device is refused, never waited on.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK)
        throw EPictureError(messages::notARegularFile(path));
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.get(), &info))
        throw EFOpenError(cannotOpenMessage(path, static_cast<int>(::GetLastError())));
    const FileStamp read = stampOf(info);
    Bytes data = readContent(h.get(), static_cast<std::size_t>(read.size));
    if (stamp)
        *stamp = read;
    return data;
}

bool readFileStart(const std::string& path, std::size_t limit, Bytes& start, uint64_t& size) {
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length;
    if (!h.valid() || ::GetFileType(h.get()) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(h.get(), &length))
        return false;
    size = static_cast<uint64_t>(length.QuadPart);
    try {
        start.resize(static_cast<std::size_t>(std::min<uint64_t>(size, limit)));
    } catch (const std::exception&) {
        return false;
    }
    std::size_t done = 0;
    while (done < start.size()) {
        DWORD got = 0;
        if (!::ReadFile(h.get(), start.data() + done, static_cast<DWORD>(start.size() - done), &got,
                        nullptr) ||
            got == 0)
            break;
        done += got;
    }
    start.resize(done);
    return true;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info))
        return false;
    stamp = stampOf(info);
    return true;
}

void writeFileSafely(const std::string& path, const Bytes& data) {
    const std::wstring target = resolveTarget(extendedPath(widen(path)));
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
        // Hidden and temporary while it is written, so that one a kill leaves behind is out of
        // sight: a leading dot hides nothing here.
        h.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr));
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
    if (ok) {
        // The old file's attributes from here on, which the rename carries over.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = keep ? keep : FILE_ATTRIBUTE_NORMAL;
        ok = ::SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic) != 0;
    }
    ok = h.close() && ok;
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        throw EWriteError(messages::kStreamWriteError);
    }
    // A scanner or an indexer that has just opened the picture refuses the rename for a moment:
    // tried again for about a second before the in-place path or the error.
    bool moved = false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        moved = ::MoveFileExW(temp.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        err = moved ? 0 : ::GetLastError();
        if (moved || (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED &&
                      err != ERROR_LOCK_VIOLATION))
            break;
        ::Sleep(50);
    }
    if (!moved) {
        ::DeleteFileW(temp.c_str());
        if (exists && tryInPlaceAfterRename(err)) {
            writeInPlace(path, target, data);
            return;
        }
        throw EFCreateError(cannotCreateMessage(path, static_cast<int>(err)));
    }
}

bool recovery::identityOf(const std::string& path, Identity& identity) {
    // No access asked: the identity of a file that another program holds open is read too.
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.valid() && identityOfHandle(h.get(), identity);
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
                raw = readContent(h.get(), static_cast<std::size_t>(size.QuadPart));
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
            if (picture.valid() && identityOfHandle(picture.get(), identity) &&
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
