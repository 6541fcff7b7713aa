// A bounds-checked reader of the EXIF orientation tag, and the segment written back for it.
#include "exif.h"

#include <cstring>

namespace jr {

int exifOrientation(const uint8_t* payload, std::size_t size) {
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!payload || size < sizeof kExif + 8 || std::memcmp(payload, kExif, sizeof kExif) != 0)
        return 1;
    const uint8_t* tiff = payload + sizeof kExif;
    const std::size_t length = size - sizeof kExif;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> uint32_t {
        return big ? (uint32_t{tiff[at]} << 8 | tiff[at + 1])
                   : (uint32_t{tiff[at + 1]} << 8 | tiff[at]);
    };
    auto u32 = [&](std::size_t at) -> uint32_t {
        return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    if (u16(2) != 42)
        return 1;
    const uint32_t ifd = u32(4);
    if (ifd < 8 || ifd > length || length - ifd < 2)
        return 1;
    const uint32_t entries = u16(ifd);
    if (entries > (length - ifd - 2) / 12)
        return 1; // the entries run past the segment
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{12} * i;
        if (u16(entry) != 0x0112)
            continue;
        // SHORT, one value, held left-justified in the entry's value field.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1)
            return 1;
        const uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

std::vector<uint8_t> exifPayload(int orientation) {
    const uint8_t o = static_cast<uint8_t>(orientation);
    return {'E',  'x',  'i', 'f', 0, 0,                   // identifier
            'M',  'M',  0,   42,  0, 0, 0, 8,             // big-endian TIFF header, IFD0 at 8
            0,    1,                                      // one entry
            0x01, 0x12, 0,   3,   0, 0, 0, 1, 0, o, 0, 0, // orientation, SHORT, 1, value
            0,    0,    0,   0};                          // no next IFD
}

} // namespace jr
