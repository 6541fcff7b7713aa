// The one piece of a source's EXIF metadata that survives a resize: its orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jr {

// The orientation tag (IFD0, 0x0112, SHORT, count 1) of an APP1 segment's payload that starts
// with "Exif\0\0"; 1 for anything else, damaged or cut short included. Reads only inside the
// payload.
int exifOrientation(const uint8_t* payload, std::size_t size);

// The APP1 payload written for an orientation of 2 to 8: a big-endian TIFF header and an IFD0
// that holds the orientation tag alone.
std::vector<uint8_t> exifPayload(int orientation);

// Whether a picture of this orientation is seen turned by a quarter, its width as its height.
inline bool seenTurned(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace jr
