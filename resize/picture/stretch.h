// Nearest-pixel stretching as pure functions: which source column and row each target pixel
// takes, and how one decoded row becomes blue, green, red pixels of the new bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jr {

// The source index of target index i when n source pixels are stretched onto m:
// floor((2i + 1) * n / (2m)), the centre of the target pixel.
inline int32_t sourceIndex(int32_t i, int32_t n, int32_t m) {
    return static_cast<int32_t>(((2 * int64_t{i} + 1) * n) / (2 * int64_t{m}));
}

// For each of the outW target columns, the offset of its source pixel in a decoded row of
// srcW pixels of `components` bytes each.
std::vector<uint32_t> columnOffsets(int32_t srcW, int32_t outW, int components);

// What a decoded row holds.
enum class RowKind {
    Bgr,     // blue, green, red
    Indexed, // one palette index a pixel
    Cmyk     // Adobe-style inverted CMYK: the stored values read as 255 - ink
};

// One target row of outW pixels from a decoded source row; palette is 256 blue, green, red
// entries, used by Indexed rows. A Bgr source row is read up to kRowSlack bytes past its end.
inline constexpr std::size_t kRowSlack = 1;
void stretchRow(RowKind kind, const uint8_t* source, const std::vector<uint32_t>& columns,
                const uint8_t (*palette)[3], uint8_t* target);

} // namespace jr
