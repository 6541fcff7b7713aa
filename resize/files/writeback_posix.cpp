// The write-back's steps on POSIX systems (the order is writeback.h's): a hidden temporary file
// made under a new random name, flushed, given the old mode and owner, renamed over the picture
// and the folder flushed; in place, the room reserved with fallocate and the file cut with
// ftruncate.
#include "files/fileio.h"

#include "base/errors.h"
#include "base/messages.h"
#include "files/posix.h"
#include "files/writeback.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jr {

using posix::FileHandle;
using posix::notSupported;
using posix::writeAllAt;

namespace {

// The file whose content is replaced: a symbolic link's target, so that the link stays a link.
std::string resolveTarget(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

constexpr std::size_t kRandomLength = 6;

// A hidden name beside the picture that fits the file system's name limit, the picture's name
// cut short at a whole UTF-8 character where it has to be.
std::string temporaryPattern(const std::string& folder, const std::string& base) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const std::string prefix = ".", suffix = "." + std::string(kRandomLength, 'X');
    std::size_t keep = base.size();
    const std::size_t room = static_cast<std::size_t>(limit) - prefix.size() - suffix.size();
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return folder + "/" + prefix + base.substr(0, keep) + suffix;
}

// The process's file mode mask, read without changing it: umask() would change it for every
// thread while it is read.
mode_t umaskNow() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            unsigned mask = 022;
            status >> std::oct >> mask;
            return static_cast<mode_t>(mask & 0777);
        }
        status.ignore(4096, '\n');
    }
    return 022;
}

// Gives the new file the old one's owner and group; a process that may not give a file away
// sets the group alone. True when both are as they were.
bool keepOwner(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno == EPERM) {
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // not a member of the group: seen below
        }
    }
    struct stat now {};
    return ::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid);
}

// The pattern's last characters drawn anew, as mkstemp draws them.
void drawName(std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        (static_cast<uint64_t>(::getpid()) << 32)};
    for (std::size_t i = name.size() - kRandomLength; i < name.size(); ++i)
        name[i] = kLetters[random() % (sizeof kLetters - 1)];
}

class FileSteps {
  public:
    using Picture = FileHandle;

    explicit FileSteps(const std::string& path) : path_(path), target_(resolveTarget(path)) {
        exists_ = ::stat(target_.c_str(), &st_) == 0;
        if (exists_) {
            if (S_ISDIR(st_.st_mode))
                throw EFCreateError(cannotCreateMessage(path_, EISDIR));
            // A file without any write bit counts as read-only even for a process that could
            // write it anyway, as rm treats it.
            if ((st_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
                throw EFCreateError(cannotCreateMessage(path_, EACCES));
            if (::access(target_.c_str(), W_OK) != 0)
                throw EFCreateError(cannotCreateMessage(path_, errno));
        } else if (errno != ENOENT) {
            throw EFCreateError(cannotCreateMessage(path_, errno));
        }
    }

    bool exists() const { return exists_; }

    // Where the record cannot be written the file is made all the same, unless recordedOnly.
    bool createTemporary(TemporaryRecord* record, bool recordedOnly = false) {
        const std::string pattern =
            temporaryPattern(posix::folderOf(target_), posix::baseName(target_));
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = pattern;
            drawName(name);
            const int64_t entry = record ? record->name(name) : -1;
            if (entry < 0 && recordedOnly) {
                err_ = EIO;
                return false;
            }
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            err_ = errno;
            if (fd >= 0) {
                temp_ = name;
                temporary_ = FileHandle(fd);
                record_ = entry >= 0 ? record : nullptr;
                return true;
            }
            if (err_ != EEXIST)
                return false;
            if (entry >= 0)
                record->drop(entry); // another file's name, not ours to remove
        }
        return false;
    }

    writeback::Filled fill(const Bytes& data) {
        const int fd = temporary_.get();
        bool ok = writeAllAt(fd, data.data(), data.size(), 0) && ::fsync(fd) == 0;
        if (ok) {
            const mode_t mode =
                exists_ ? (st_.st_mode & 07777) : static_cast<mode_t>(0666 & ~umaskNow());
            if (exists_ && !keepOwner(fd, st_)) {
                temporary_.close();
                return writeback::Filled::OwnerLost;
            }
            // Some file systems keep no modes (FUSE, FAT); the content is whole all the same.
            if (::fchmod(fd, mode) != 0 && errno != EPERM && !notSupported(errno))
                ok = false;
        }
        ok = temporary_.close() && ok;
        return ok ? writeback::Filled::Done : writeback::Filled::Failed;
    }

    void removeTemporary() {
        if (!temp_.empty() && ::unlink(temp_.c_str()) == 0 && record_)
            record_->removed(temp_);
        temp_.clear();
    }

    bool replace() {
        bool renamed = ::rename(temp_.c_str(), target_.c_str()) == 0;
        err_ = errno;
        // A file system that will not replace a file held open (a share) is tried once more
        // with the old file let go, before the in-place path.
        if (!renamed && old_.get() >= 0 && (err_ == EBUSY || err_ == ETXTBSY || err_ == EACCES)) {
            old_.close();
            renamed = ::rename(temp_.c_str(), target_.c_str()) == 0;
            err_ = errno;
        }
        if (renamed)
            temp_.clear();
        return renamed;
    }

    void flushLater(PendingFlushes& flushes) const { flushes.add(posix::folderOf(target_)); }

    // Held, the old file keeps its blocks until the descriptor is closed: the rename does not
    // free them. Not held where it cannot be opened; the rename then frees them as before.
    void holdOld() {
        if (exists_)
            old_ = FileHandle(::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    }
    ReplacedFile takeReplaced() {
        const int fd = old_.get();
        if (fd < 0)
            return {};
        (void)old_.release();
        return ReplacedFile(fd);
    }

    // A temporary file that cannot be made, or renamed over the picture, where writing in
    // place may still work: no room for a new entry, a folder that takes none from this
    // process, a sticky folder, a file in use, a file system that cannot replace by rename.
    bool inPlaceAfterCreate() const {
        return err_ == EACCES || err_ == EPERM || err_ == ENOSPC || err_ == EDQUOT;
    }
    bool inPlaceAfterRename() const {
        return err_ == EACCES || err_ == EPERM || err_ == EBUSY || err_ == ETXTBSY ||
               err_ == EXDEV || notSupported(err_);
    }

    [[noreturn]] void raiseCreateError() const {
        throw EFCreateError(cannotCreateMessage(path_, err_));
    }

    Picture openPicture() {
        FileHandle fd(::open(target_.c_str(), O_RDWR | O_CLOEXEC));
        if (fd.get() < 0)
            throw EFCreateError(cannotCreateMessage(path_, errno));
        if (::fstat(fd.get(), &picture_) != 0)
            throw EFCreateError(cannotCreateMessage(path_, errno));
        if (!S_ISREG(picture_.st_mode))
            throw EFCreateError(cannotCreateMessage(path_, EINVAL));
        return fd;
    }

    posix::RecoveryCopy makeCopy(Picture& picture, const Bytes& old, std::size_t newLength) {
        return posix::RecoveryCopy(path_, target_, picture.get(), old, newLength);
    }

    Bytes readOld(Picture& fd) {
        Bytes old;
        try {
            old.resize(static_cast<std::size_t>(picture_.st_size));
        } catch (const std::exception&) {
            throw EStreamOutOfMemory();
        }
        if (posix::readAllAt(fd.get(), old.data(), old.size(), 0) < old.size())
            throw EReadError(messages::kStreamReadError);
        return old;
    }

    // Without changing the length, so that a kill leaves no zeros past the old end; a file
    // system that cannot reserve goes on without.
    bool reserve(Picture& fd, std::size_t length) {
        return ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0 ||
               notSupported(errno);
    }

    // Once flushed the new content is on the disk: the picture's close, when the write-back is
    // done, changes nothing in it.
    bool overwrite(Picture& fd, const Bytes& data, std::size_t oldLength) {
        return writeAllAt(fd.get(), data.data(), data.size(), 0) &&
               (data.size() >= oldLength ||
                ::ftruncate(fd.get(), static_cast<off_t>(data.size())) == 0) &&
               ::fsync(fd.get()) == 0;
    }

    // A few tries, since the failure that got us here may have been passing.
    bool restore(Picture& fd, const Bytes& old) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (writeAllAt(fd.get(), old.data(), old.size(), 0) &&
                ::ftruncate(fd.get(), static_cast<off_t>(old.size())) == 0 &&
                ::fsync(fd.get()) == 0)
                return true;
        }
        return false;
    }

  private:
    std::string path_, target_, temp_;
    struct stat st_ {
    }, picture_{};
    bool exists_ = false;
    FileHandle temporary_, old_;
    TemporaryRecord* record_ = nullptr; // where the temporary file is named
    int err_ = 0;
};

} // namespace

void writeFileSafely(const std::string& path, const Bytes& data, TemporaryRecord* record) {
    writeback::writeBack<FileSteps>(path, data, record);
}

void ReplacedFile::close() {
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void PendingFlushes::add(const std::string& folder) {
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
        folders_.push_back(folder);
}

void PendingFlushes::flush() {
    for (const std::string& folder : folders_)
        posix::syncFolder(folder);
    folders_.clear();
}

PreparedWrite prepareWrite(const std::string& path, const Bytes& data, TemporaryRecord* record) {
    return writeback::prepare<FileSteps>(path, data, record);
}

} // namespace jr
