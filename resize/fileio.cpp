// POSIX file access for pictures: whole reads, and write-back through a temporary file.
#include "fileio.h"

#include "errors.h"
#include "messages.h"
#include "recovery.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace jr {

namespace {

class FileHandle {
  public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // Closes and reports whether the close succeeded (a late write error shows here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Writes every byte from offset on, going on after a short write; false on a failed one.
bool writeAllAt(int fd, const uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file whose content is replaced: a symbolic link's target, so that the link stays a link.
std::string resolveTarget(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

std::string folderOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string baseName(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// A hidden name beside the picture that fits the file system's name limit, the picture's name
// cut short at a whole UTF-8 character where it has to be.
std::string temporaryPattern(const std::string& folder, const std::string& base) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const std::string prefix = ".", suffix = ".XXXXXX";
    std::size_t keep = base.size();
    const std::size_t room = static_cast<std::size_t>(limit) - prefix.size() - suffix.size();
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return folder + "/" + prefix + base.substr(0, keep) + suffix;
}

// Errors by which a file system says it does not do this at all, rather than that it failed.
bool notSupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// A temporary file that cannot be made, or renamed over the picture, where writing in place
// may still work: no room for a new entry, a folder that takes none from this process, a
// sticky folder, a file in use, a file system that cannot replace by rename.
bool tryInPlaceAfterCreate(int err) {
    return err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT;
}
bool tryInPlaceAfterRename(int err) {
    return err == EACCES || err == EPERM || err == EBUSY || err == ETXTBSY || err == EXDEV ||
           notSupported(err);
}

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

void syncFolder(const std::string& folder);

// The identity of an open file (path empty) or of a path, by statx: the birth time keeps a
// file number that the system has given again from naming the file that had it before.
bool identityAt(int fd, const char* path, recovery::Identity& id) {
    struct statx sx {};
    const int flags = path[0] ? 0 : AT_EMPTY_PATH;
    if (::statx(fd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0)
        return false;
    id = {};
    id.volume = static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.file = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME)
        id.birth = static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
    return true;
}

// A copy of the old bytes and the picture's path in the user's own folder, flushed to disk
// before the first byte of the picture changes, and locked while the write goes on so that
// another instance's start-up leaves it alone. Removed once the picture is whole again.
class RecoveryCopy {
  public:
    RecoveryCopy(const std::string& path, const std::string& target, int picture, const Bytes& old,
                 std::size_t newLength) {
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
                // Complete and locked before it takes its name: a start-up elsewhere never
                // sees it half written.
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
    ~RecoveryCopy() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // The picture is whole again, old or new: the copy goes, for good, so that a power cut
    // later cannot bring it back to put the old bytes over a finished picture.
    void discard() {
        ::unlink(name_.c_str());
        ::close(fd_);
        fd_ = -1;
        syncFolder(folderOf(name_));
    }

  private:
    std::string name_;
    int fd_ = -1;
};

// Puts the old bytes back after a failed in-place write; a few tries, since the failure that
// got us here may have been passing.
bool restoreInPlace(int fd, const Bytes& old) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (writeAllAt(fd, old.data(), old.size(), 0) &&
            ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0)
            return true;
    }
    return false;
}

// Overwrites the file where it is. The length is reserved first and the old bytes are kept in
// memory, so that a failure after the first changed byte puts them back: never truncated first.
void writeInPlace(const std::string& path, const std::string& target, const Bytes& data) {
    FileHandle fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0)
        throw EFCreateError(cannotCreateMessage(path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw EFCreateError(cannotCreateMessage(path, errno));
    if (!S_ISREG(st.st_mode))
        throw EFCreateError(cannotCreateMessage(path, EINVAL));

    Bytes old;
    try {
        old.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::exception&) {
        throw EStreamOutOfMemory();
    }
    std::size_t got = 0;
    while (got < old.size()) {
        const ssize_t n =
            ::pread(fd.get(), old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError(messages::kStreamReadError);
        got += static_cast<std::size_t>(n);
    }

    RecoveryCopy copy(path, target, fd.get(), old, data.size());

    // Room is reserved without changing the length, so that a kill leaves no zeros past the old
    // end; a file system that cannot reserve goes on without.
    if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
        !notSupported(errno)) {
        copy.discard();
        throw EWriteError(messages::kStreamWriteError); // nothing has changed yet
    }

    const bool written = writeAllAt(fd.get(), data.data(), data.size(), 0) &&
                         (data.size() >= old.size() ||
                          ::ftruncate(fd.get(), static_cast<off_t>(data.size())) == 0) &&
                         ::fsync(fd.get()) == 0;
    if (!written) {
        if (restoreInPlace(fd.get(), old))
            copy.discard();
        throw EWriteError(messages::kStreamWriteError);
    }
    copy.discard();
    // The new content is on the disk; a late close error changes nothing in it.
    fd.close();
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

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail.
void syncFolder(const std::string& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace

namespace {
FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.volume = static_cast<uint64_t>(st.st_dev);
    s.file = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    s.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}
} // namespace

Bytes readWholeFile(const std::string& path, FileStamp* stamp) {
    // Not blocking: a name that has become a pipe or a device is refused, never waited on.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw EFOpenError(cannotOpenMessage(path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw EFOpenError(cannotOpenMessage(path, errno));
    if (S_ISDIR(st.st_mode))
        throw EFOpenError(cannotOpenMessage(path, EISDIR));
    if (!S_ISREG(st.st_mode))
        throw EPictureError(messages::notARegularFile(path));

    Bytes data;
    try {
        data.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw EStreamOutOfMemory();
    } catch (const std::length_error&) {
        throw EStreamOutOfMemory();
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError(messages::kStreamReadError);
        done += static_cast<std::size_t>(n);
    }
    if (stamp)
        *stamp = stampOf(st);
    return data;
}

bool readFileStart(const std::string& path, std::size_t limit, Bytes& start, uint64_t& size) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    try {
        start.resize(static_cast<std::size_t>(std::min<uint64_t>(size, limit)));
    } catch (const std::exception&) {
        return false;
    }
    std::size_t done = 0;
    while (done < start.size()) {
        const ssize_t n = ::read(fd.get(), start.data() + done, start.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    start.resize(done);
    return true;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp = stampOf(st);
    return true;
}

void writeFileSafely(const std::string& path, const Bytes& data) {
    const std::string target = resolveTarget(path);

    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            throw EFCreateError(cannotCreateMessage(path, EISDIR));
        // A file without any write bit counts as read-only even for a process that could
        // write it anyway, as rm treats it.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw EFCreateError(cannotCreateMessage(path, EACCES));
        if (::access(target.c_str(), W_OK) != 0)
            throw EFCreateError(cannotCreateMessage(path, errno));
    } else if (errno != ENOENT) {
        throw EFCreateError(cannotCreateMessage(path, errno));
    }

    const std::string folder = folderOf(target);
    std::string temp = temporaryPattern(folder, baseName(target));
    FileHandle fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        const int err = errno;
        if (exists && tryInPlaceAfterCreate(err)) {
            writeInPlace(path, target, data);
            return;
        }
        throw EFCreateError(cannotCreateMessage(path, err));
    }

    bool ok = writeAllAt(fd.get(), data.data(), data.size(), 0) && ::fsync(fd.get()) == 0;
    if (ok) {
        const mode_t mode = exists ? (st.st_mode & 07777) : static_cast<mode_t>(0666 & ~umaskNow());
        if (exists && !keepOwner(fd.get(), st)) {
            // The owner or the group cannot be given back: written in place, the picture
            // keeps both, and its other links with them.
            fd.close();
            ::unlink(temp.c_str());
            writeInPlace(path, target, data);
            return;
        }
        // Some file systems keep no modes (FUSE, FAT); the content is whole all the same.
        if (::fchmod(fd.get(), mode) != 0 && errno != EPERM && !notSupported(errno))
            ok = false;
    }
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        throw EWriteError(messages::kStreamWriteError);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        if (exists && tryInPlaceAfterRename(err)) {
            writeInPlace(path, target, data);
            return;
        }
        throw EFCreateError(cannotCreateMessage(path, err));
    }
    syncFolder(folder);
}

bool recovery::identityOf(const std::string& path, Identity& identity) {
    return identityAt(AT_FDCWD, path.c_str(), identity);
}

void recoverInterruptedWrites() {
    const std::string folder = recoveryFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    for (const std::string& name : names) {
        const bool whole = endsWith(name, recovery::kSuffix);
        if (!whole && !endsWith(name, recovery::kPartSuffix))
            continue;
        const std::string file = folder + "/" + name;
        FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        // A copy that is locked belongs to a write going on in another instance.
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // One still being written when its run was killed: the picture was not touched yet.
        if (!whole) {
            ::unlink(file.c_str());
            continue;
        }
        Bytes raw;
        try {
            raw.resize(static_cast<std::size_t>(st.st_size));
        } catch (const std::exception&) {
            continue;
        }
        std::size_t got = 0;
        while (got < raw.size()) {
            const ssize_t n =
                ::pread(fd.get(), raw.data() + got, raw.size() - got, static_cast<off_t>(got));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got < raw.size())
            continue;
        recovery::Record record;
        std::size_t offset = 0;
        if (recovery::decode(raw, record, offset)) {
            struct stat now {};
            recovery::Identity identity;
            if (::stat(record.target.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
                recovery::identityOf(record.target, identity) &&
                recovery::isCutPicture(record, identity, static_cast<uint64_t>(now.st_size))) {
                FileHandle picture(::open(record.target.c_str(), O_RDWR | O_CLOEXEC));
                const std::size_t length = raw.size() - offset;
                const bool back = picture.get() >= 0 &&
                                  writeAllAt(picture.get(), raw.data() + offset, length, 0) &&
                                  ::ftruncate(picture.get(), static_cast<off_t>(length)) == 0 &&
                                  ::fsync(picture.get()) == 0;
                if (!back)
                    continue; // kept for the next start
            }
        }
        ::unlink(file.c_str());
        syncFolder(folder);
    }
}

} // namespace jr
