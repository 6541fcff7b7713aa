// The POSIX file layer's shared parts.
#include "files/posix.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace jr::posix {

// pwrite takes its own offset, so the descriptor's file position neither matters nor moves. If the
// first call takes 6 of 10 bytes, the next writes 4 at offset + 6.
bool writeAllAt(int fd, const uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failed too, since trying again could loop without end.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t readAllAt(int fd, uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // A short count stands for the end of the file and for an error alike, so a caller that needs
    // every byte compares it with size.
    return done;
}

std::string folderOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "/a.jpg" gives "/", as cutting at position 0 would leave an empty name; "/pics/a.jpg" gives
    // "/pics".
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string baseName(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

void syncFolder(const std::string& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

bool notSupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// The birth time keeps a file number that the system has given again from naming the file that
// had it before.
bool identityAt(int fd, const char* path, recovery::Identity& id) {
    struct statx sx {};
    // With an empty path, statx describes fd itself, but only when AT_EMPTY_PATH is given.
    const int flags = path[0] ? 0 : AT_EMPTY_PATH;
    if (::statx(fd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0)
        return false;
    id = {};
    id.volume = static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.file = sx.stx_ino;
    // The mask tells whether the file system filled the birth time in; without it birth stays 0.
    if (sx.stx_mask & STATX_BTIME)
        id.birth = static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
    return true;
}

} // namespace jr::posix
