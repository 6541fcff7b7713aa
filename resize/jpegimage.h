// The JPEG picture object: compressed data, recorded size, settings, libjpeg decoding and encoding.
#pragma once

#include "bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace jr {

enum class TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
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
    int Orientation() const { return orientation_; }
    void SetProgressiveEncoding(bool on) { progressive_ = on; }
    int CompressionQuality() const { return quality_; }
    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }

    // Decodes the picture at full size and stretches it, nearest pixel, onto rect of target.
    void drawStretched(TBitmap& target, const TRect& rect) override;

    // Takes the picture from a copy of the bitmap and drops the compressed data.
    void Assign(const TBitmap& bitmap);
    void Assign(TBitmap&& bitmap);

    // Memory the decoder's work areas take beyond a few rows: whole-picture coefficient arrays
    // for a file of several scans, and the whole picture between the two passes of colour
    // quantization. Known once the header has been read.
    std::size_t decodeWorkBytes() const { return decodeWorkBytes_; }
    // Memory an encode of a width x height bitmap takes: the output buffer it reserves and, when
    // progressive, the whole picture's coefficients.
    static std::size_t encodeWorkBytes(int32_t width, int32_t height, bool progressive);

    bool hasCompressedData() const { return hasData_; }
    const Bytes& compressedData() const { return data_; }
    void encode();
    // Hands the compressed data over and drops them from the object.
    Bytes takeCompressedData();

  private:
    void readHeader();
    static std::size_t outputReserve(int32_t width, int32_t height);

    std::string name_;
    Bytes data_;
    bool hasData_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool progressive_ = false;
    int orientation_ = 1;
    std::size_t decodeWorkBytes_ = 0;
    int quality_ = 90;
    TJPEGPixelFormat pixelFormat_;
    std::optional<TBitmap> ownBitmap_;
};

} // namespace jr
