// The write-back's steps on Windows (the order is writeback.h's): a hidden, temporary file made
// beside the picture, flushed, given the old attributes, moved over the picture with the move
// written through, retried for a moment while a scanner holds the picture; in place, the room
// reserved through the allocation size and the file cut with SetEndOfFile.
#include "files/fileio.h"

#include "base/errors.h"
#include "base/messages.h"
#include "base/winpath.h"
#include "files/win.h"
#include "files/writeback.h"

#include <cwchar>
#include <random>

namespace jr {

using win::Handle;
using win::seek;
using win::writeAll;

namespace {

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

// Errors after which writing in place may still work where no temporary file can be made, or
// renamed over the picture.
bool tryInPlaceAfterCreate(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ||
           err == ERROR_WRITE_PROTECT;
}
bool tryInPlaceAfterRename(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ||
           err == ERROR_NOT_SAME_DEVICE || err == ERROR_NOT_SUPPORTED ||
           err == ERROR_INVALID_FUNCTION || err == ERROR_LOCK_VIOLATION;
}

class FileSteps {
  public:
    using Picture = Handle;

    explicit FileSteps(const std::string& path)
        : path_(path), target_(resolveTarget(extendedPath(widen(path)))) {
        const DWORD attributes = ::GetFileAttributesW(target_.c_str());
        exists_ = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists_) {
            // A read-only file, or a folder, may not be written.
            if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
                throw EFCreateError(cannotCreateMessage(path_, ERROR_ACCESS_DENIED));
        } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
            throw EFCreateError(cannotCreateMessage(path_, static_cast<int>(::GetLastError())));
        }
        // The new file takes the old one's attributes, so that the rename keeps them.
        keep_ = exists_
                    ? (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED))
                    : 0;
    }

    bool exists() const { return exists_; }

    // Where the record cannot be written the file is made all the same, unless recordedOnly.
    bool createTemporary(TemporaryRecord* record, bool recordedOnly = false) {
        thread_local std::mt19937 random(std::random_device{}() ^
                                         static_cast<unsigned>(::GetCurrentProcessId()));
        for (int attempt = 0; attempt < 16 && !temporary_.valid(); ++attempt) {
            const std::wstring name =
                temporaryName(win::folderOf(target_), win::baseName(target_), random);
            const int64_t entry = record ? record->name(narrow(name)) : -1;
            if (entry < 0 && recordedOnly) {
                err_ = ERROR_WRITE_FAULT;
                return false;
            }
            // Hidden and temporary while it is written, so that one a kill leaves behind is out
            // of sight: a leading dot hides nothing here.
            temporary_.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY,
                                           nullptr));
            err_ = temporary_.valid() ? 0 : ::GetLastError();
            if (temporary_.valid())
                temp_ = name;
            if (err_ != ERROR_FILE_EXISTS && err_ != ERROR_ALREADY_EXISTS)
                break;
            if (entry >= 0)
                record->drop(entry); // another file's name, not ours to remove
        }
        return temporary_.valid();
    }

    writeback::Filled fill(const Bytes& data) {
        bool ok = writeAll(temporary_.get(), data.data(), data.size()) &&
                  ::FlushFileBuffers(temporary_.get());
        if (ok) {
            // The old file's attributes from here on, which the rename carries over.
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = keep_ ? keep_ : FILE_ATTRIBUTE_NORMAL;
            ok = ::SetFileInformationByHandle(temporary_.get(), FileBasicInfo, &basic,
                                              sizeof basic) != 0;
        }
        ok = temporary_.close() && ok;
        return ok ? writeback::Filled::Done : writeback::Filled::Failed;
    }

    void removeTemporary() {
        temporary_.close();
        if (!temp_.empty())
            ::DeleteFileW(temp_.c_str());
        temp_.clear();
    }

    // A scanner or an indexer that has just opened the picture refuses the rename for a
    // moment: tried again for about a second before the in-place path or the error.
    bool replace() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (::MoveFileExW(temp_.c_str(), target_.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                temp_.clear();
                return true;
            }
            err_ = ::GetLastError();
            if (err_ != ERROR_SHARING_VIOLATION && err_ != ERROR_ACCESS_DENIED &&
                err_ != ERROR_LOCK_VIOLATION)
                return false;
            ::Sleep(50);
        }
        return false;
    }

    // Each move is written through: nothing is left to flush.
    void flushLater(PendingFlushes&) const {}
    // An open file cannot be replaced here: the move frees the old one's blocks itself.
    void holdOld() {}
    ReplacedFile takeReplaced() { return {}; }

    bool inPlaceAfterCreate() const { return tryInPlaceAfterCreate(err_); }
    bool inPlaceAfterRename() const { return tryInPlaceAfterRename(err_); }

    [[noreturn]] void raiseCreateError() const {
        throw EFCreateError(cannotCreateMessage(path_, static_cast<int>(err_)));
    }

    Picture openPicture() {
        Handle h(::CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid())
            throw EFCreateError(cannotCreateMessage(path_, static_cast<int>(::GetLastError())));
        return h;
    }

    win::RecoveryCopy makeCopy(Picture& picture, const Bytes& old, std::size_t newLength) {
        return win::RecoveryCopy(path_, target_, picture.get(), old, newLength);
    }

    Bytes readOld(Picture& h) {
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(h.get(), &size))
            throw EFCreateError(cannotCreateMessage(path_, static_cast<int>(::GetLastError())));
        return win::readContent(h.get(), static_cast<std::size_t>(size.QuadPart));
    }

    // Where the file system cannot reserve, the write goes on without; only a full disk stops
    // it here, before anything has changed.
    bool reserve(Picture& h, std::size_t length) {
        FILE_ALLOCATION_INFO info;
        info.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
        if (::SetFileInformationByHandle(h.get(), FileAllocationInfo, &info, sizeof info))
            return true;
        const DWORD err = ::GetLastError();
        return err != ERROR_DISK_FULL && err != ERROR_HANDLE_DISK_FULL;
    }

    bool overwrite(Picture& h, const Bytes& data, std::size_t) {
        return seek(h.get(), 0) && writeAll(h.get(), data.data(), data.size()) &&
               seek(h.get(), data.size()) && ::SetEndOfFile(h.get()) && ::FlushFileBuffers(h.get());
    }

    bool restore(Picture& h, const Bytes& old) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (seek(h.get(), 0) && writeAll(h.get(), old.data(), old.size()) &&
                seek(h.get(), old.size()) && ::SetEndOfFile(h.get()) && ::FlushFileBuffers(h.get()))
                return true;
        }
        return false;
    }

  private:
    std::string path_;
    std::wstring target_, temp_;
    bool exists_ = false;
    DWORD keep_ = 0;
    Handle temporary_;
    DWORD err_ = 0;
};

} // namespace

void writeFileSafely(const std::string& path, const Bytes& data, TemporaryRecord* record) {
    writeback::writeBack<FileSteps>(path, data, record);
}

PreparedWrite prepareWrite(const std::string& path, const Bytes& data, TemporaryRecord* record) {
    return writeback::prepare<FileSteps>(path, data, record);
}

void ReplacedFile::close() {
    handle_ = -1;
}

void PendingFlushes::add(const std::string&) {}
void PendingFlushes::flush() {}

} // namespace jr
