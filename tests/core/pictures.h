// Pictures for the tests, made on the spot: a camera-like one, and colour profiles with the
// segments that carry them.
#pragma once

#include "testkit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace jrtest {

inline std::vector<uint8_t> cameraJpeg(int width, int height) {
    jr::testkit::Fixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.pixel = jr::testkit::cameraLike;
    return jr::testkit::makeJpeg(fixture);
}

// A profile of size bytes in the form the program keeps: its header's size field, data colour
// space and 'acsp' signature, then bytes that tell one profile from another.
inline std::vector<uint8_t> iccProfile(std::size_t size, const char* colourSpace = "RGB ",
                                       uint8_t seed = 1) {
    std::vector<uint8_t> p(size);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + seed);
    const uint32_t n = static_cast<uint32_t>(size);
    const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    if (size >= 40) {
        std::memcpy(p.data(), length, 4);
        std::memcpy(p.data() + 16, colourSpace, 4);
        std::memcpy(p.data() + 36, "acsp", 4);
    }
    return p;
}

// One ICC_PROFILE chunk: the APP2 segment with its sequence number and the count.
inline std::vector<uint8_t> iccChunk(const std::vector<uint8_t>& part, int seq, int count) {
    const std::size_t length = 2 + 14 + part.size();
    // The identifier with its closing zero.
    std::vector<uint8_t> s = {0xFF,
                              0xE2,
                              uint8_t(length >> 8),
                              uint8_t(length),
                              'I',
                              'C',
                              'C',
                              '_',
                              'P',
                              'R',
                              'O',
                              'F',
                              'I',
                              'L',
                              'E',
                              0};
    s.push_back(static_cast<uint8_t>(seq));
    s.push_back(static_cast<uint8_t>(count));
    s.insert(s.end(), part.begin(), part.end());
    return s;
}

// The profile split into chunks of at most 65519 bytes, as libjpeg splits it, numbered from 1.
inline std::vector<std::vector<uint8_t>> iccChunks(const std::vector<uint8_t>& profile) {
    constexpr std::size_t kMost = 65519;
    const int count = static_cast<int>((profile.size() + kMost - 1) / kMost);
    std::vector<std::vector<uint8_t>> chunks;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kMost;
        const std::size_t n = std::min(kMost, profile.size() - at);
        chunks.push_back(iccChunk(
            std::vector<uint8_t>(profile.begin() + at, profile.begin() + at + n), i + 1, count));
    }
    return chunks;
}

// The picture with the segments inserted right after its JFIF segment.
inline std::vector<uint8_t> withSegments(std::vector<uint8_t> jpeg,
                                         const std::vector<std::vector<uint8_t>>& segments) {
    std::size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        at = 4 + ((std::size_t{jpeg[4]} << 8) | jpeg[5]);
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), it->begin(), it->end());
    return jpeg;
}

} // namespace jrtest
