// The new bitmap: 8 bits per channel, blue, green, red, white until drawn into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace jr {

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TBitmap;
class TJPEGImage;

// Drawing surface of a bitmap: the clip rectangle and the stretched drawing of a picture.
class TCanvas {
  public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
    TRect ClipRect() const;
    // Draws the picture stretched onto the rectangle (the whole bitmap), decoding it.
    void StretchDraw(const TRect& rect, const TJPEGImage& picture);

  private:
    TBitmap& bitmap_;
};

class TBitmap {
  public:
    TBitmap() = default;
    TBitmap(const TBitmap&) = default;
    TBitmap& operator=(const TBitmap&) = default;
    TBitmap(TBitmap&&) noexcept = default;
    TBitmap& operator=(TBitmap&&) noexcept = default;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Pixels come into being, white, once both sides are non-zero. Raises EOutOfResources when
    // they cannot be had.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    bool Empty() const { return pixels_.empty(); }

    std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * 3; }
    uint8_t* ScanLine(int32_t row) { return pixels_.data() + RowBytes() * row; }
    const uint8_t* ScanLine(int32_t row) const { return pixels_.data() + RowBytes() * row; }

    TCanvas Canvas() { return TCanvas(*this); }

  private:
    void allocate();

    int32_t width_ = 0;
    int32_t height_ = 0;
    Bytes pixels_; // a large buffer (bytes.h): page faults would cost more than the fill
};

} // namespace jr
