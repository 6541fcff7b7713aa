// Reading a picture file whole, and writing new content over one without ever losing the old.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace jr {

// What tells one state of a file from another: which file it is, its length and the time of
// its last change.
struct FileStamp {
    uint64_t volume = 0, file = 0, size = 0;
    int64_t modified = 0; // in the platform's finest unit
    bool operator==(const FileStamp&) const = default;
};

// Raises EFOpenError, EReadError or EStreamError. The stamp, when asked for, is that of the
// file as it was read.
Bytes readWholeFile(const std::string& path, FileStamp* stamp = nullptr);

// The first bytes of a file, at most `limit`, and its length: for reading a header without the
// whole file. False when the file cannot be read.
bool readFileStart(const std::string& path, std::size_t limit, Bytes& start, uint64_t& size);

// The stamp of the file a path names now, links followed; false when it names nothing.
bool fileStamp(const std::string& path, FileStamp& stamp);

// Which file a path names, following links: the same two numbers for a link and its target and
// for two hard links. False when the path names nothing.
inline bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file) {
    FileStamp stamp;
    if (!fileStamp(path, stamp))
        return false;
    volume = stamp.volume;
    file = stamp.file;
    return true;
}

// Current folder, the separator and the name, joined as they are: at the root the separator
// is doubled, which the system reads as one.
inline std::string picturePath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

// Replaces the file's content: a temporary file in the same folder renamed over it, or, where
// none can be made or renamed over it, a write in place that puts the old bytes back when it
// fails. Raises EFCreateError before anything is changed when the file may not be written,
// EWriteError when a write or flush fails; either way the file keeps its old content.
void writeFileSafely(const std::string& path, const Bytes& data);

} // namespace jr
