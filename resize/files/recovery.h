// Copies of pictures kept while they are overwritten in place, so that a kill halfway through
// cannot leave a cut picture: the record format, and putting pictures back at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes.h"

namespace jr {

// Puts back every picture that a killed run left cut on the in-place path, from the copy kept
// for it, and removes the copies. Copies that another running instance still holds are left
// alone. Errors are not raised: a copy that cannot be put back now stays for the next start.
void recoverInterruptedWrites();

namespace recovery {

// File names of complete copies end so; ones still being written carry ".part" after it.
inline constexpr const char* kSuffix = ".jpgr";
inline constexpr const char* kPartSuffix = ".jpgr.part";

// Which file a picture is, told well enough that a number the system gives again to a new file
// is not taken for it: the volume and file number, and what the platform adds (on Linux the
// birth time, where the file system keeps one; on Windows the high half of the 128-bit file
// id). What the platform cannot tell is 0.
struct Identity {
    uint64_t volume = 0, file = 0, fileHigh = 0, birth = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of the file a path names, links followed; false when it names nothing.
bool identityOf(const std::string& path, Identity& identity);

struct Record {
    std::string target; // the file overwritten, as the file layer names it
    Identity identity;
    uint64_t oldLength = 0, newLength = 0;
    uint64_t checksum = 0;  // of the old bytes
    bool firstForm = false; // written before the identity had its second half
};

uint64_t checksum(const uint8_t* data, std::size_t size);

// What precedes the old bytes in a copy.
Bytes header(const Record& record);

// Reads a copy: false when it is not a whole one (cut short by a kill while it was written, or
// not ours), in which case the picture was never touched. A copy written before the identity
// held more than the volume and file number reads as firstForm, with the rest 0.
bool decode(const Bytes& raw, Record& record, std::size_t& oldOffset);

// Whether a file of this identity and length is what the record's write can have left: the
// same file, between the old and the new length. Of a copy in the first form only the volume
// and the file number can be compared.
bool isCutPicture(const Record& record, const Identity& now, uint64_t length);

} // namespace recovery

} // namespace jr
