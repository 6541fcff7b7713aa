// The codec's three operations: read a header, decode stretched onto a bitmap, encode a bitmap;
// and the hand-back of the work areas libjpeg keeps between pictures. libjpeg stays behind them,
// in jpegplumbing.h, which only this room includes.
#pragma once

#include "base/bytes.h"
#include "picture/bitmap.h"
#include "picture/metadata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jr::jpeg {

// libjpeg's codes that the core acts on, as the messages show them (the plumbing checks them
// against the library's own names).
inline constexpr int kImageTooBig = 41; // JERR_IMAGE_TOO_BIG
inline constexpr int kNoImage = 51;     // JERR_NO_IMAGE: the data ended before the first scan
// libjpeg's largest side (JPEG_MAX_DIMENSION).
inline constexpr int32_t kMaxSide = 65500;

// Every picture is written at this quality, with baseline tables.
inline constexpr int kQuality = 90;

// The standard progression has ten scans and careful hand-made scripts a few hundred; more is a
// damaged or crafted file that would keep the run busy for minutes.
inline constexpr int kMaxScans = 500;

// The largest colour profile kept: beyond it a profile is dropped.
inline constexpr std::size_t kMaxProfile = std::size_t{4} << 20;

// What a header read tells of a file.
struct Header {
    int32_t width = 0, height = 0;
    bool progressive = false;
    int orientation = 1;         // the first EXIF segment's, 1 when there is none or two
    bool adobeRgbMark = false;   // the same segment's mark of Adobe RGB colours
    std::size_t decodeBytes = 0; // the decoder's work areas beyond a few rows
    // The ICC profile, when it is whole and well formed and describes RGB colours, which are
    // what is written; empty otherwise.
    std::vector<uint8_t> profile;
};

// Whether bytes are a well-formed ICC profile of RGB data of at most kMaxProfile bytes: at least
// a header's 128 bytes, the header's size field equal to the length, its 'acsp' signature and an
// 'RGB ' data colour space.
bool isRgbProfile(const uint8_t* data, std::size_t size);

// Reads the headers up to the first scan; eightBit says colours are quantized for an 8-bit
// display. Raises EJPEG.
Header readHeader(const Bytes& data, const std::string& name, bool eightBit);

// Decodes the file at full size and stretches it, nearest pixel, onto rect of target.
void decodeStretched(const Bytes& data, const std::string& name, bool eightBit, TBitmap& target,
                     const TRect& rect);

// The bitmap as a JFIF file at kQuality, progressive when asked, with the orientation (when it is
// not 1) and the Adobe RGB mark in an EXIF segment right after the JFIF one, then the colour
// profile (when there is one) in ICC_PROFILE segments, split as libjpeg splits it.
Bytes encodeBitmap(const TBitmap& bitmap, bool progressive, const KeptMetadata& kept);

// Hands back to the system the large work areas libjpeg keeps for the next picture: the Windows
// build's own memory part keeps them apart (cmake/jmemkeep.c); the system's libjpeg on Linux
// takes them from the C heap, which releaseFreeMemory() trims.
void releaseKeptWorkAreas();

} // namespace jr::jpeg
