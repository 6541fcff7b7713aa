// The copies kept while pictures are overwritten in place, and the runs' records of their
// temporary files, on Windows: making them in the user's local application data folder, and
// putting pictures back and removing what a killed run left at start-up.
#include "base/errors.h"
#include "base/messages.h"
#include "base/winpath.h"
#include "files/fileio.h"
#include "files/recovery.h"
#include "files/win.h"

#include <algorithm>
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

namespace {
// Written at an offset of its own, whatever another thread does with the file pointer.
bool writeAllAt(HANDLE h, const uint8_t* data, std::size_t size, uint64_t offset) {
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, &at) || written == 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}
} // namespace

struct TemporaryRecord::File {
    std::wstring name;
    Handle h;
};

TemporaryRecord::TemporaryRecord() = default;

// Each temporary file's removal, like its move, is written through before the record goes.
TemporaryRecord::~TemporaryRecord() {
    if (!file_)
        return;
    file_->h.close();
    ::DeleteFileW(file_->name.c_str());
}

bool TemporaryRecord::open() {
    if (file_ || failed_)
        return !failed_;
    failed_ = true;
    const std::wstring folder = recoveryFolder();
    if (folder.empty())
        return false;
    static std::atomic<unsigned> counter{0};
    auto file = std::make_unique<File>();
    file->name = folder + L"\\" + std::to_wstring(::GetCurrentProcessId()) + L"-run" +
                 std::to_wstring(counter++) + widen(recovery::kRunSuffix);
    // Unshared from its first byte: a start-up elsewhere leaves a running run's record alone.
    file->h.reset(::CreateFileW(file->name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file->h.valid())
        return false;
    const Bytes head = recovery::runRecordHeader();
    if (!writeAllAt(file->h.get(), head.data(), head.size(), 0) ||
        !::FlushFileBuffers(file->h.get())) {
        file->h.close();
        ::DeleteFileW(file->name.c_str());
        return false;
    }
    end_ = head.size();
    file_ = std::move(file);
    failed_ = false;
    return true;
}

int64_t TemporaryRecord::name(const std::string& path) {
    const Bytes entry = recovery::temporaryEntry(path);
    uint64_t at = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!open())
            return -1;
        at = end_;
        end_ += entry.size();
        h = file_->h.get();
    }
    if (!writeAllAt(h, entry.data(), entry.size(), at) || !::FlushFileBuffers(h))
        return -1;
    return static_cast<int64_t>(at);
}

// Each removal is written through, as each move is.
void TemporaryRecord::removed(const std::string&) {}

void TemporaryRecord::drop(int64_t entry) {
    HANDLE h = INVALID_HANDLE_VALUE;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!file_)
            return;
        h = file_->h.get();
    }
    const uint8_t dropped = recovery::kEntryDropped;
    if (writeAllAt(h, &dropped, 1, static_cast<uint64_t>(entry) + recovery::kEntryStateAt))
        ::FlushFileBuffers(h);
}

bool recovery::identityOf(const std::string& path, Identity& identity) {
    // No access asked: the identity of a file that another program holds open is read too.
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.valid() && win::identityOfHandle(h.get(), identity);
}

namespace {

// The start-up's steps on Windows: a copy is held by opening it without sharing, which a write
// going on prevents; it is read and closed before the picture is opened, since an open copy
// cannot be deleted.
class RecoverySteps {
  public:
    RecoverySteps() : folder_(recoveryFolder()) {}

    std::vector<std::wstring> names() const { return filesEnding(recovery::kSuffix); }
    std::vector<std::wstring> runRecords() const { return filesEnding(recovery::kRunSuffix); }

    // Only a plain file is ours: a folder or a link under the name is left as it is.
    bool removeTemporary(const std::string& path) const {
        const std::wstring name = extendedPath(widen(path));
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = ::GetLastError();
            return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
        }
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        return ::DeleteFileW(name.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }

    Handle hold(const std::wstring& name) const {
        return Handle(::CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    bool held(const Handle& h) const { return h.valid(); }
    // Copies are written under their final name, unshared until they are whole.
    bool unfinished(const std::wstring&) const { return false; }

    bool read(Handle& h, Bytes& raw) const {
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(h.get(), &size))
            return false;
        try {
            raw = win::readContent(h.get(), static_cast<std::size_t>(size.QuadPart));
        } catch (const Exception&) {
            return false;
        }
        h.close();
        return true;
    }

    struct Picture {
        bool cut = false;
        Handle h;
    };
    // Told by its identity and length without opening it for writing, so that a cut picture
    // that another program holds open keeps its copy for the next start.
    Picture openIfCut(const recovery::Record& record) const {
        const std::wstring target = extendedPath(widen(record.target));
        WIN32_FILE_ATTRIBUTE_DATA data;
        recovery::Identity identity;
        Picture p;
        p.cut = ::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                recovery::identityOf(record.target, identity) &&
                recovery::isCutPicture(record, identity,
                                       (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
        if (p.cut)
            p.h.reset(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return p;
    }
    bool valid(const Picture& p) const { return p.cut; }

    bool putBack(Picture& p, const uint8_t* data, std::size_t length) const {
        return p.h.valid() && seek(p.h.get(), 0) && writeAll(p.h.get(), data, length) &&
               seek(p.h.get(), length) && ::SetEndOfFile(p.h.get()) &&
               ::FlushFileBuffers(p.h.get());
    }

    void remove(Handle& h, const std::wstring& name) const {
        h.close();
        ::DeleteFileW((folder_ + L"\\" + name).c_str());
    }

  private:
    std::vector<std::wstring> filesEnding(const char* suffix) const {
        std::vector<std::wstring> names;
        if (folder_.empty())
            return names;
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((folder_ + L"\\*" + widen(suffix)).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

    std::wstring folder_;
};

} // namespace

void recoverInterruptedWrites() {
    RecoverySteps steps;
    recovery::recoverAll(steps);
    recovery::removeLeftTemporaries(steps);
}

} // namespace jr
