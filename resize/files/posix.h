// What the POSIX file layer's parts share: an owned descriptor, whole reads and writes, paths,
// folder flushes, file identities, and the copy kept while a picture is overwritten in place.
#pragma once

#include "base/bytes.h"
#include "files/recovery.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace jr::posix {

class FileHandle {
  public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    // Gives the descriptor up, open, to the caller.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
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
bool writeAllAt(int fd, const uint8_t* data, std::size_t size, off_t offset);
// Reads up to size bytes from offset on, going on after a short read, until the end of the file
// or an error; returns how many were read.
std::size_t readAllAt(int fd, uint8_t* data, std::size_t size, off_t offset);

std::string folderOf(const std::string& file);
std::string baseName(const std::string& file);

// Makes the names in a folder durable; a folder that cannot be flushed is no reason to fail.
void syncFolder(const std::string& folder);

// Errors by which a file system says it does not do this at all, rather than that it failed.
bool notSupported(int err);

// The identity of an open file (path empty) or of a path (links followed), by statx.
bool identityAt(int fd, const char* path, recovery::Identity& id);

// A copy of the old bytes and the picture's path in the user's own folder, on the disk before
// the first byte of the picture changes, and locked while the write goes on so that another
// instance's start-up leaves it alone. Raises EPictureError when none can be made. Left on the
// disk for the next start-up unless discarded once the picture is whole again.
class RecoveryCopy {
  public:
    RecoveryCopy(const std::string& path, const std::string& target, int picture, const Bytes& old,
                 std::size_t newLength);
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;
    void discard();

  private:
    std::string name_;
    int fd_ = -1;
};

} // namespace jr::posix
