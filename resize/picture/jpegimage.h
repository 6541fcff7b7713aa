// The JPEG picture object: a thin holder of a picture, first as the file's compressed data with
// what its header says, then as the new bitmap, then as the new file's data. The codec does the
// work.
#pragma once

#include "picture/bitmap.h"
#include "picture/metadata.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace jr {

enum class TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage {
  public:
    TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Process-wide default for new picture objects, fixed by the shell at start-up.
    static void setDefaultPixelFormat(TJPEGPixelFormat format);
    static TJPEGPixelFormat defaultPixelFormat();

    // Takes a file's bytes and reads its headers up to the first scan; an empty file gives
    // 0 x 0.
    void LoadFromData(Bytes data, const std::string& name);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool ProgressiveEncoding() const { return progressive_; }
    // The source's EXIF orientation, 1 to 8 (1 without a readable tag); kept through Assign and
    // written back by encode when it is not 1.
    int Orientation() const { return kept_.orientation; }
    // The source's colour profile when it is for RGB colours, else empty, and whether its EXIF
    // data marks its colours as Adobe RGB; kept through Assign and written back by encode.
    const std::vector<uint8_t>& ColorProfile() const { return kept_.profile; }
    bool AdobeRgbMark() const { return kept_.adobeRgbMark; }
    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }

    // Decodes the loaded picture at full size and stretches it, nearest pixel, onto rect of
    // target.
    void drawStretched(TBitmap& target, const TRect& rect) const;

    // Takes the picture from the bitmap and drops the compressed data; the settings stay.
    void Assign(const TBitmap& bitmap);
    void Assign(TBitmap&& bitmap);

    // Memory the decoder's work areas take beyond a few rows, known once the header is read.
    std::size_t decodeWorkBytes() const { return decodeWorkBytes_; }

    // The loaded file's bytes, or the encoded ones.
    const Bytes& compressedData() const { return data_; }
    // Encodes the assigned bitmap into the new file's data.
    void encode();
    // Hands the compressed data over and drops them from the object.
    Bytes takeCompressedData();

  private:
    // What the object holds: nothing, a file's data (loaded or encoded), or a bitmap.
    enum class Holds { Nothing, Data, Bitmap };

    Holds holds_ = Holds::Nothing;
    std::string name_;
    Bytes data_;
    std::optional<TBitmap> bitmap_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool progressive_ = false;
    KeptMetadata kept_; // what of the source's metadata is written with the new pixels
    std::size_t decodeWorkBytes_ = 0;
    TJPEGPixelFormat pixelFormat_;
};

} // namespace jr
