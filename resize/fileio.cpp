// POSIX file access for pictures: whole reads, and write-back through a temporary file.
#include "fileio.h"

#include "errors.h"

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        throw EStreamError("Out of memory while expanding memory stream");
    }
    std::size_t got = 0;
    while (got < old.size()) {
        const ssize_t n =
            ::pread(fd.get(), old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError("Stream read error");
        got += static_cast<std::size_t>(n);
    }

    const int reserved = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(data.size()));
    if (reserved != 0 && !notSupported(reserved))
        throw EWriteError("Stream write error"); // nothing has changed yet

    const bool written =
        writeAllAt(fd.get(), data.data(), data.size(), 0) &&
        (data.size() >= old.size() || ::ftruncate(fd.get(), static_cast<off_t>(data.size())) == 0) &&
        ::fsync(fd.get()) == 0;
    if (!written) {
        restoreInPlace(fd.get(), old);
        throw EWriteError("Stream write error");
    }
    // The new content is on the disk; a late close error changes nothing in it.
    fd.close();
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail.
void syncFolder(const std::string& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace

Bytes readWholeFile(const std::string& path) {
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
        throw EPictureError("Рисунок \"" + path + "\" не изменён: это не обычный файл.");

    Bytes data;
    try {
        data.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw EStreamError("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError("Stream read error");
        done += static_cast<std::size_t>(n);
    }
    return data;
}

bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    volume = static_cast<uint64_t>(st.st_dev);
    file = static_cast<uint64_t>(st.st_ino);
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
        const mode_t mode = exists ? (st.st_mode & 07777) : [] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return static_cast<mode_t>(0666 & ~mask);
        }();
        if (exists && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give the file away; keeping our owner is fine.
        }
        // Some file systems keep no modes (FUSE, FAT); the content is whole all the same.
        if (::fchmod(fd.get(), mode) != 0 && errno != EPERM && !notSupported(errno))
            ok = false;
    }
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        throw EWriteError("Stream write error");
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

} // namespace jr
