// The new bitmap and its drawing surface.
#include "picture/bitmap.h"

#include "base/budget.h"
#include "base/errors.h"
#include "base/messages.h"
#include "picture/jpegimage.h"

#include <new>

namespace jr {

void TBitmap::SetWidth(int32_t width) {
    width_ = width;
    allocate();
}

void TBitmap::SetHeight(int32_t height) {
    height_ = height;
    allocate();
}

void TBitmap::allocate() {
    pixels_.clear();
    if (width_ <= 0 || height_ <= 0)
        return;
    const std::size_t bytes = budget::bitmapBytes(width_, height_);
    // The fill touches every page: memory that is not there would get the process killed.
    if (bytes > budget::available())
        throw EOutOfResources(messages::kOutOfResources);
    try {
        pixels_.assign(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(messages::kOutOfResources);
    } catch (const std::length_error&) {
        throw EOutOfResources(messages::kOutOfResources);
    }
}

TRect TCanvas::ClipRect() const {
    return TRect{0, 0, bitmap_.Width(), bitmap_.Height()};
}

void TCanvas::StretchDraw(const TRect& rect, const TJPEGImage& picture) {
    picture.drawStretched(bitmap_, rect);
}

} // namespace jr
