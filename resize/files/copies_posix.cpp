// The copies kept while pictures are overwritten in place, and the runs' records of their
// temporary files, on POSIX systems: making them in the user's cache folder, and putting
// pictures back and removing what a killed run left at start-up.
#include "base/errors.h"
#include "base/messages.h"
#include "files/fileio.h"
#include "files/posix.h"
#include "files/recovery.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace jr {

using posix::FileHandle;
using posix::folderOf;
using posix::syncFolder;
using posix::writeAllAt;

namespace {

// The per-user folder that holds the copies kept while pictures are overwritten in place.
std::string recoveryFolder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return {};
    ::mkdir(base.c_str(), 0700);
    const std::string folder = base + "/jpgresize";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

namespace posix {

RecoveryCopy::RecoveryCopy(const std::string& path, const std::string& target, int picture,
                           const Bytes& old, std::size_t newLength) {
    const std::string folder = recoveryFolder();
    int err = ENOENT;
    recovery::Record record;
    if (!folder.empty() && !identityAt(picture, "", record.identity))
        err = errno;
    else if (!folder.empty()) {
        // The folder's own name, and its parent's, on the disk before a copy relies on them.
        syncFolder(folderOf(folderOf(folder)));
        syncFolder(folderOf(folder));
        static std::atomic<unsigned> counter{0};
        const std::string stem =
            folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const std::string part = stem + recovery::kPartSuffix;
        name_ = stem + recovery::kSuffix;
        fd_ = ::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        err = errno;
        if (fd_ >= 0) {
            record.target = target;
            record.oldLength = old.size();
            record.newLength = newLength;
            record.checksum = recovery::checksum(old.data(), old.size());
            const Bytes head = recovery::header(record);
            // Complete and locked before it takes its name: a start-up elsewhere never sees it
            // half written.
            const bool ok =
                ::flock(fd_, LOCK_EX) == 0 && writeAllAt(fd_, head.data(), head.size(), 0) &&
                writeAllAt(fd_, old.data(), old.size(), static_cast<off_t>(head.size())) &&
                ::fsync(fd_) == 0 && ::rename(part.c_str(), name_.c_str()) == 0;
            err = errno;
            if (ok) {
                syncFolder(folder);
                return;
            }
            ::unlink(part.c_str());
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Without a copy a kill would leave a cut picture: better not to write in place at all.
    throw EPictureError(messages::noRecoveryCopy(path, folder, systemErrorText(err)));
}

// Kept on the disk for the next start-up when the picture could not be made whole.
RecoveryCopy::~RecoveryCopy() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The picture is whole again, old or new: the copy goes, for good, so that a power cut later
// cannot bring it back to put the old bytes over a finished picture.
void RecoveryCopy::discard() {
    ::unlink(name_.c_str());
    ::close(fd_);
    fd_ = -1;
    syncFolder(folderOf(name_));
}

} // namespace posix

struct TemporaryRecord::File {
    std::string name;
    FileHandle fd;
    std::vector<std::string> folders; // where a temporary file it names was removed
};

TemporaryRecord::TemporaryRecord() = default;

// The record goes once the removal of every temporary file it names is on the disk: a power cut
// must not bring one back with no record left to tell of it. The others have taken their
// pictures' places, flushed by the writer.
TemporaryRecord::~TemporaryRecord() {
    if (!file_)
        return;
    for (const std::string& folder : file_->folders)
        syncFolder(folder);
    ::unlink(file_->name.c_str());
}

bool TemporaryRecord::open() {
    if (file_ || failed_)
        return !failed_;
    failed_ = true;
    const std::string folder = recoveryFolder();
    if (folder.empty())
        return false;
    // The folder's own name, and its parent's, on the disk before the record relies on them.
    syncFolder(folderOf(folderOf(folder)));
    syncFolder(folderOf(folder));
    static std::atomic<unsigned> counter{0};
    auto file = std::make_unique<File>();
    file->name = folder + "/" + std::to_string(::getpid()) + "-run" + std::to_string(counter++) +
                 recovery::kRunSuffix;
    file->fd = FileHandle(::open(file->name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file->fd.get() < 0)
        return false;
    const Bytes head = recovery::runRecordHeader();
    // Locked from its first byte: a start-up elsewhere leaves a running run's record alone.
    if (::flock(file->fd.get(), LOCK_EX) != 0 ||
        !writeAllAt(file->fd.get(), head.data(), head.size(), 0) || ::fsync(file->fd.get()) != 0) {
        ::unlink(file->name.c_str());
        return false;
    }
    syncFolder(folder);
    end_ = head.size();
    file_ = std::move(file);
    failed_ = false;
    return true;
}

int64_t TemporaryRecord::name(const std::string& path) {
    const Bytes entry = recovery::temporaryEntry(path);
    uint64_t at = 0;
    int fd = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!open())
            return -1;
        at = end_;
        end_ += entry.size();
        fd = file_->fd.get();
    }
    // Each thread's entry has its own place: the flushes go on side by side.
    if (!writeAllAt(fd, entry.data(), entry.size(), static_cast<off_t>(at)) || ::fdatasync(fd) != 0)
        return -1;
    return static_cast<int64_t>(at);
}

void TemporaryRecord::removed(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string folder = folderOf(path);
    if (file_ &&
        std::find(file_->folders.begin(), file_->folders.end(), folder) == file_->folders.end())
        file_->folders.push_back(folder);
}

void TemporaryRecord::drop(int64_t entry) {
    int fd = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!file_)
            return;
        fd = file_->fd.get();
    }
    const uint8_t dropped = recovery::kEntryDropped;
    if (writeAllAt(fd, &dropped, 1, static_cast<off_t>(entry) + recovery::kEntryStateAt))
        ::fdatasync(fd);
}

bool recovery::identityOf(const std::string& path, Identity& identity) {
    return posix::identityAt(AT_FDCWD, path.c_str(), identity);
}

namespace {

// The start-up's steps on POSIX systems: a copy is held by a lock, which a write going on keeps.
class RecoverySteps {
  public:
    RecoverySteps() : folder_(recoveryFolder()) {}

    std::vector<std::string> names() const {
        return filesEnding({recovery::kSuffix, recovery::kPartSuffix});
    }
    std::vector<std::string> runRecords() const { return filesEnding({recovery::kRunSuffix}); }

    // Only a plain file is ours: anything else under the name is left as it is.
    bool removeTemporary(const std::string& path) const {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (!S_ISREG(st.st_mode))
            return true;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return false;
        syncFolder(folderOf(path));
        return true;
    }

    FileHandle hold(const std::string& name) {
        FileHandle fd(
            ::open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstat(fd.get(), &st_) != 0 || !S_ISREG(st_.st_mode))
            return FileHandle();
        return fd;
    }
    bool held(const FileHandle& fd) const { return fd.get() >= 0; }

    bool unfinished(const std::string& name) const { return !endsWith(name, recovery::kSuffix); }

    bool read(FileHandle& fd, Bytes& raw) {
        try {
            raw.resize(static_cast<std::size_t>(st_.st_size));
        } catch (const std::exception&) {
            return false;
        }
        return posix::readAllAt(fd.get(), raw.data(), raw.size(), 0) == raw.size();
    }

    struct Picture {
        bool cut = false;
        FileHandle fd;
    };
    Picture openIfCut(const recovery::Record& record) const {
        struct stat now {};
        recovery::Identity identity;
        Picture p;
        p.cut = ::stat(record.target.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
                recovery::identityOf(record.target, identity) &&
                recovery::isCutPicture(record, identity, static_cast<uint64_t>(now.st_size));
        if (p.cut)
            p.fd = FileHandle(::open(record.target.c_str(), O_RDWR | O_CLOEXEC));
        return p;
    }
    bool valid(const Picture& p) const { return p.cut; }

    // A cut picture that cannot be opened now is not put back now: its copy stays.
    bool putBack(Picture& p, const uint8_t* data, std::size_t length) const {
        return p.fd.get() >= 0 && writeAllAt(p.fd.get(), data, length, 0) &&
               ::ftruncate(p.fd.get(), static_cast<off_t>(length)) == 0 && ::fsync(p.fd.get()) == 0;
    }

    void remove(FileHandle&, const std::string& name) const {
        ::unlink((folder_ + "/" + name).c_str());
        syncFolder(folder_);
    }

  private:
    std::vector<std::string> filesEnding(std::initializer_list<const char*> suffixes) const {
        std::vector<std::string> names;
        DIR* dir = folder_.empty() ? nullptr : ::opendir(folder_.c_str());
        if (!dir)
            return names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (std::any_of(suffixes.begin(), suffixes.end(),
                            [&](const char* suffix) { return endsWith(name, suffix); }))
                names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }

    std::string folder_;
    struct stat st_ {};
};

} // namespace

void recoverInterruptedWrites() {
    RecoverySteps steps;
    recovery::recoverAll(steps);
    recovery::removeLeftTemporaries(steps);
}

} // namespace jr
