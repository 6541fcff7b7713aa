// libjpeg helpers for the tests and the benchmark: making fixture pictures, decoding them for
// checks, and the bare decode-plus-encode that the benchmark compares against.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jr::testkit {

struct Rgb {
    uint8_t r, g, b;
};

enum class Kind { Baseline, Progressive, Grey, Cmyk, Ycck, RgbCoded, TwoComponents };

struct Fixture {
    int width = 16;
    int height = 16;
    Kind kind = Kind::Baseline;
    int quality = 92;
    std::function<Rgb(int x, int y)> pixel = [](int, int) { return Rgb{128, 128, 128}; };
    bool extraSegments = false; // EXIF-like APP1 and a comment
    // Colour pictures: the luminance sampling, 420, 422 or 444 (chrominance is always 1 x 1).
    int sampling = 420;
    int restartRows = 0;         // a restart marker every this many MCU rows
    bool arithmetic = false;     // arithmetic instead of Huffman coding
    bool componentScans = false; // sequential, but each component in a scan of its own
    bool blackInk = false;       // four components: black varies across the picture
    int orientation = 0;         // an EXIF segment (little-endian) with this orientation, or none
};

std::vector<uint8_t> makeJpeg(const Fixture& fixture);

// Camera-like content: smooth gradients with texture and noise.
Rgb cameraLike(int x, int y);

// Writes a large picture row by row, without holding its pixels in memory.
void writeLargeJpeg(const std::string& path, int width, int height, int quality,
                    bool progressive = false);

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // three bytes a pixel
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Plain decode to RGB with the library's defaults; throws std::runtime_error on a bad file.
Decoded decodeRgb(const std::vector<uint8_t>& jpeg);

// Decodes with the resizer's parameters into a throwaway row, then encodes a picture of the
// given size at quality 90: the floor that the resize step is measured against.
void bareDecodeEncode(const std::vector<uint8_t>& jpeg, int newWidth, int newHeight);
// Its two halves: the decode (true for a file of several scans) and the encode (the output's
// length).
bool bareDecode(const std::vector<uint8_t>& jpeg);
std::size_t bareEncode(int width, int height, bool progressive);

} // namespace jr::testkit
