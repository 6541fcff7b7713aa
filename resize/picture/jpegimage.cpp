// The picture object: which of its forms it holds, and the codec called for each change.
#include "picture/jpegimage.h"

#include "base/errors.h"
#include "base/messages.h"
#include "picture/jpegcodec.h"

namespace jr {

namespace {
TJPEGPixelFormat gDefaultPixelFormat = TJPEGPixelFormat::jf24Bit;
} // namespace

void TJPEGImage::setDefaultPixelFormat(TJPEGPixelFormat format) {
    gDefaultPixelFormat = format;
}
TJPEGPixelFormat TJPEGImage::defaultPixelFormat() {
    return gDefaultPixelFormat;
}

TJPEGImage::TJPEGImage() : pixelFormat_(gDefaultPixelFormat) {}

// Pictures can be reused: a new load replaces the old data, bitmap, sizes and kept metadata, while
// the pixel format stays as constructed.
void TJPEGImage::LoadFromData(Bytes data, const std::string& name) {
    name_ = name;
    data_ = std::move(data);
    bitmap_.reset();
    holds_ = Holds::Data;
    // The parameter has been moved from, so the header is read from data_. The 8-bit flag only
    // affects the work-area estimate here.
    jpeg::Header h = jpeg::readHeader(data_, name_, pixelFormat_ == TJPEGPixelFormat::jf8Bit);
    width_ = h.width;
    height_ = h.height;
    progressive_ = h.progressive;
    kept_.orientation = h.orientation;
    kept_.adobeRgbMark = h.adobeRgbMark;
    kept_.profile = std::move(h.profile);
    decodeWorkBytes_ = h.decodeBytes;
}

// Needs data_ filled: after Assign it is empty, and a non-empty draw raises EJPEG.
void TJPEGImage::drawStretched(TBitmap& target, const TRect& rect) const {
    jpeg::decodeStretched(data_, name_, pixelFormat_ == TJPEGPixelFormat::jf8Bit, target, rect);
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
    Assign(TBitmap(bitmap));
}

void TJPEGImage::Assign(TBitmap&& bitmap) {
    data_ = Bytes();
    bitmap_.emplace(std::move(bitmap));
    holds_ = Holds::Bitmap;
    // Both sizes read 0 until encode takes them from the bitmap.
    width_ = height_ = 0;
}

void TJPEGImage::encode() {
    // Testing holds_ first keeps bitmap_ from being dereferenced while disengaged.
    if (holds_ != Holds::Bitmap || bitmap_->Empty())
        throw EPictureError(messages::notWrittenBelowOnePixel(name_));
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    data_ = jpeg::encodeBitmap(*bitmap_, progressive_, kept_);
    // Dropped only after encoding succeeds, so a throw leaves the bitmap held.
    bitmap_.reset();
    holds_ = Holds::Data;
}

Bytes TJPEGImage::takeCompressedData() {
    holds_ = Holds::Nothing;
    return std::move(data_);
}

} // namespace jr
