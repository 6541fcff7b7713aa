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

bool writeAll(int fd, const Bytes& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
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

void writeInPlace(const std::string& path, const std::string& target, const Bytes& data) {
    FileHandle fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0)
        throw EFCreateError(cannotCreateMessage(path, errno));
    if (!writeAll(fd.get(), data) || ::fsync(fd.get()) != 0 || !fd.close())
        throw EWriteError("Stream write error");
}

} // namespace

Bytes readWholeFile(const std::string& path) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw EFOpenError(cannotOpenMessage(path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw EFOpenError(cannotOpenMessage(path, errno));
    if (S_ISDIR(st.st_mode))
        throw EFOpenError(cannotOpenMessage(path, EISDIR));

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

    std::string temp = folderOf(target) + "/." + baseName(target) + ".XXXXXX";
    FileHandle fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        const int err = errno;
        // A folder that takes no new file, holding a file that may be written.
        if (exists && (err == EACCES || err == EPERM)) {
            writeInPlace(path, target, data);
            return;
        }
        throw EFCreateError(cannotCreateMessage(path, err));
    }

    bool ok = writeAll(fd.get(), data) && ::fsync(fd.get()) == 0;
    if (ok) {
        const mode_t mode = exists ? (st.st_mode & 07777) : [] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return static_cast<mode_t>(0666 & ~mask);
        }();
        if (exists && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give the file away; keeping our owner is fine.
        }
        ok = ::fchmod(fd.get(), mode) == 0;
    }
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        throw EWriteError("Stream write error");
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw EFCreateError(cannotCreateMessage(path, err));
    }
}

} // namespace jr

#include <sys/mman.h>

namespace jr {

std::size_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(size)
                                 : 0;
}

} // namespace jr

namespace jr::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;
} // namespace

// Large buffers are mapped apart from the heap, aligned for huge pages, so that they neither
// fragment the heap that libjpeg's work areas come from nor cost a fault per small page.
void* allocateLarge(std::size_t bytes) {
    if (bytes < kLargeBuffer)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto* base = static_cast<char*>(raw);
    const auto addr = reinterpret_cast<std::uintptr_t>(base);
    const std::size_t lead = (kHugePage - (addr & (kHugePage - 1))) & (kHugePage - 1);
    if (lead)
        ::munmap(base, lead);
    if (kHugePage - lead)
        ::munmap(base + lead + rounded, kHugePage - lead);
    void* p = base + lead;
#ifdef MADV_HUGEPAGE
    ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept {
    if (bytes < kLargeBuffer) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}

} // namespace jr::detail
