// What of a source's metadata is written with its new pixels: what says how the photo is to be
// seen, and nothing else.
#pragma once

#include <cstdint>
#include <vector>

namespace jr {

struct KeptMetadata {
    int orientation = 1;       // EXIF orientation, 1 to 8
    bool adobeRgbMark = false; // EXIF ColorSpace uncalibrated with the interoperability index R03
    std::vector<uint8_t> profile; // an ICC profile for RGB colours, or empty
};

} // namespace jr
