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

struct Record {
    std::string target; // the file overwritten, as the file layer names it
    uint64_t volume = 0, file = 0;
    uint64_t oldLength = 0, newLength = 0;
    uint64_t checksum = 0; // of the old bytes
};

uint64_t checksum(const uint8_t* data, std::size_t size);

// What precedes the old bytes in a copy.
Bytes header(const Record& record);

// Reads a copy: false when it is not a whole one (cut short by a kill while it was written, or
// not ours), in which case the picture was never touched.
bool decode(const Bytes& raw, Record& record, std::size_t& oldOffset);

// Whether a file of this identity and length is what the record's write can have left: the
// same file, between the old and the new length.
bool isCutPicture(const Record& record, uint64_t volume, uint64_t file, uint64_t length);

} // namespace recovery

} // namespace jr
