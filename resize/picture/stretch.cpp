// Nearest-pixel stretching.
#include "picture/stretch.h"

#include <cstring>

namespace jr {

// Offsets are in bytes, so components must match the row kind that stretchRow is given: 3 for Bgr,
// 1 for Indexed, 4 for Cmyk. Stretching 4 pixels of 3 bytes onto 2 picks source pixels 1 and 3,
// giving offsets 3 and 9.
std::vector<uint32_t> columnOffsets(int32_t srcW, int32_t outW, int components) {
    std::vector<uint32_t> columns(static_cast<std::size_t>(outW));
    for (int32_t x = 0; x < outW; ++x)
        columns[static_cast<std::size_t>(x)] =
            static_cast<uint32_t>(sourceIndex(x, srcW, outW)) * static_cast<uint32_t>(components);
    return columns;
}

void stretchRow(RowKind kind, const uint8_t* source, const std::vector<uint32_t>& columns,
                const uint8_t (*palette)[3], uint8_t* target) {
    const std::size_t outW = columns.size();
    switch (kind) {
    case RowKind::Bgr:
        if (outW == 0)
            break;
        // Four bytes a pixel in one move, the fourth overwritten by the next pixel's; the last
        // pixel takes its three alone.
        for (std::size_t x = 0; x + 1 < outW; ++x) {
            uint32_t pixel;
            // When enlarging, a column before the last may already take the final source pixel,
            // and this read then uses the kRowSlack byte.
            std::memcpy(&pixel, source + columns[x], 4);
            std::memcpy(target + 3 * x, &pixel, 4);
        }
        // Three bytes here keep the write within the 3 * outW bytes of target.
        std::memcpy(target + 3 * (outW - 1), source + columns[outW - 1], 3);
        break;
    case RowKind::Indexed:
        for (std::size_t x = 0; x < outW; ++x)
            std::memcpy(target + 3 * x, palette[source[columns[x]]], 3);
        break;
    case RowKind::Cmyk:
        for (std::size_t x = 0; x < outW; ++x) {
            const uint8_t* p = source + columns[x];
            const unsigned k = p[3];
            // Yellow gives blue, so the order is reversed. Adding 127 rounds to nearest: 200 and
            // 130 give 26127 / 255 = 102, not 101; 255 and 255 still give 255.
            target[3 * x] = static_cast<uint8_t>((p[2] * k + 127) / 255);
            target[3 * x + 1] = static_cast<uint8_t>((p[1] * k + 127) / 255);
            target[3 * x + 2] = static_cast<uint8_t>((p[0] * k + 127) / 255);
        }
        break;
    }
}

} // namespace jr
