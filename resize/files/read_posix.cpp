// Reading pictures on POSIX systems: whole, their start alone, and their stamp.
#include "files/fileio.h"

#include "base/errors.h"
#include "base/messages.h"
#include "files/posix.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

namespace jr {

using posix::FileHandle;

namespace {

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.volume = static_cast<uint64_t>(st.st_dev);
    s.file = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    // Seconds are brought to nanoseconds in 64 bits: 2 s and 5 ns give 2000000005.
    s.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Not blocking: a name that has become a pipe or a device is refused, never waited on.
int openForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

// Type, length, stamp and bytes all come from one open descriptor, so they concern the same file
// even if the name is given to another meanwhile.
Bytes readWholeFile(const std::string& path, FileStamp* stamp) {
    FileHandle fd(openForReading(path));
    if (fd.get() < 0)
        throw EFOpenError(cannotOpenMessage(path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw EFOpenError(cannotOpenMessage(path, errno));
    // A folder opens for reading without an error, so errno says nothing of it and EISDIR is
    // passed by hand.
    if (S_ISDIR(st.st_mode))
        throw EFOpenError(cannotOpenMessage(path, EISDIR));
    if (!S_ISREG(st.st_mode))
        throw EPictureError(messages::notARegularFile(path));

    Bytes data;
    try {
        // resize throws bad_alloc when memory runs out and length_error for a size beyond the
        // vector's limit; callers get one error for both.
        data.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw EStreamOutOfMemory();
    } catch (const std::length_error&) {
        throw EStreamOutOfMemory();
    }
    // A file shortened since fstat is refused here, not returned with zeros at its end.
    if (posix::readAllAt(fd.get(), data.data(), data.size(), 0) < data.size())
        throw EReadError(messages::kStreamReadError);
    if (stamp)
        *stamp = stampOf(st);
    return data;
}

bool readFileStart(const std::string& path, std::size_t limit, Bytes& start, uint64_t& size) {
    FileHandle fd(openForReading(path));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    try {
        // With a limit of 64, a file of 5000 bytes gives 64 and one of 40 gives 40; size tells the
        // full length either way.
        start.resize(static_cast<std::size_t>(std::min<uint64_t>(size, limit)));
    } catch (const std::exception&) {
        return false;
    }
    // Cut to the bytes that really came, so no zeros from the first resize pass for content.
    start.resize(posix::readAllAt(fd.get(), start.data(), start.size(), 0));
    return true;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp = stampOf(st);
    return true;
}

} // namespace jr
