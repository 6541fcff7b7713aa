// What of a source's EXIF metadata survives a resize: its orientation, and a camera's mark that
// its colours are Adobe RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jr {

// The orientation tag (IFD0, 0x0112, SHORT, count 1) of an APP1 segment's payload that starts
// with "Exif\0\0"; 1 for anything else, damaged or cut short included. Reads only inside the
// payload.
int exifOrientation(const uint8_t* payload, std::size_t size);

// Whether the payload marks the colours as Adobe RGB the way cameras do without a profile: an
// Exif IFD whose ColorSpace (0xA001) is 0xFFFF, uncalibrated, and whose interoperability IFD
// holds the index "R03". False for anything else, damaged or cut short included.
bool exifAdobeRgbMark(const uint8_t* payload, std::size_t size);

// The APP1 payload written for an orientation of 2 to 8, a mark, or both: a big-endian TIFF
// header and an IFD0 that holds the orientation tag alone, or with the mark the Exif IFD's
// pointer beside it, the Exif IFD holding ColorSpace and the interoperability IFD's pointer, and
// that IFD holding the index. Written only when there is one or the other.
std::vector<uint8_t> exifPayload(int orientation, bool adobeRgbMark = false);

// Whether a picture of this orientation is seen turned by a quarter, its width as its height.
inline bool seenTurned(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace jr
