// The per-picture step.
#include "run/step.h"

#include "base/budget.h"
#include "base/errors.h"
#include "base/messages.h"
#include "files/fileio.h"
#include "picture/bitmap.h"
#include "picture/exif.h"
#include "picture/fit.h"
#include "picture/jpegcodec.h"
#include "picture/jpegimage.h"

namespace jr {

namespace {
// The limits mean what the person sees: a picture seen turned by a quarter is fitted by its
// seen size, and the new raster is that result turned back. The fit reads the governing limit
// alone, through its callbacks.
FitResult fitAsSeen(const TJPEGImage& picture, int32_t widthLimit, int32_t heightLimit) {
    const auto width = [widthLimit] { return widthLimit; };
    const auto height = [heightLimit] { return heightLimit; };
    if (!seenTurned(picture.Orientation()))
        return fitPicture(picture.Width(), picture.Height(), width, height);
    FitResult fit = fitPicture(picture.Height(), picture.Width(), width, height);
    std::swap(fit.newWidth, fit.newHeight);
    return fit;
}

using jpeg::kMaxSide;
} // namespace

PictureStep::PictureStep(const std::string& path, int32_t widthLimit, int32_t heightLimit)
    : path_(path), picture_(std::make_unique<TJPEGImage>()) {
    load(readWholeFile(path, &stamp_), widthLimit, heightLimit);
}

PictureStep::PictureStep(Bytes data, const std::string& name, int32_t widthLimit,
                         int32_t heightLimit)
    : path_(name), picture_(std::make_unique<TJPEGImage>()) {
    load(std::move(data), widthLimit, heightLimit);
}

void PictureStep::load(Bytes data, int32_t widthLimit, int32_t heightLimit) {
    picture_->LoadFromData(std::move(data), path_);
    const FitResult fit = fitAsSeen(*picture_, widthLimit, heightLimit);
    if (fit.newWidth < 1 || fit.newHeight < 1)
        throw EPictureError(messages::newSizeBelowOnePixel(path_, fit.newWidth, fit.newHeight));
    // The encoder would refuse it anyway; refusing now spares making a bitmap that large.
    if (fit.newWidth > kMaxSide || fit.newHeight > kMaxSide)
        throw EJPEG(jpeg::kImageTooBig);
    newWidth_ = fit.newWidth;
    newHeight_ = fit.newHeight;
}

PictureStep::~PictureStep() = default;

std::size_t PictureStep::workBytes() const {
    return pictureWorkBytes(*picture_, newWidth_, newHeight_) + picture_->compressedData().size();
}

Bytes PictureStep::finish() {
    // Everything the step will hold at once must be there now: a typo in a limit must end in
    // an error, not in the system killing the program halfway through filling a bitmap.
    if (pictureWorkBytes(*picture_, newWidth_, newHeight_) > budget::available())
        throw EOutOfResources(messages::kOutOfResources);

    TBitmap bitmap;
    bitmap.SetWidth(newWidth_);
    bitmap.SetHeight(newHeight_);
    TCanvas canvas = bitmap.Canvas();
    canvas.StretchDraw(canvas.ClipRect(), *picture_);

    // The bitmap is not needed after this, so the picture takes it without a copy.
    picture_->Assign(std::move(bitmap));
    picture_->encode();
    return picture_->takeCompressedData();
}

Bytes preparePicture(const std::string& path, int32_t widthLimit, int32_t heightLimit,
                     FileStamp* stamp) {
    PictureStep step(path, widthLimit, heightLimit);
    if (stamp)
        *stamp = step.stamp();
    return step.finish();
}

void resizePicture(const std::string& path, int32_t widthLimit, int32_t heightLimit) {
    writeFileSafely(path, preparePicture(path, widthLimit, heightLimit));
}

std::size_t pictureWorkBytes(const TJPEGImage& picture, int32_t newWidth, int32_t newHeight) {
    return budget::stepBytes(picture.decodeWorkBytes(), newWidth, newHeight,
                             picture.ProgressiveEncoding());
}

std::optional<std::size_t> estimateStepBytes(const std::string& path, int32_t widthLimit,
                                             int32_t heightLimit) {
    // Headers are a few kilobytes; large metadata segments can push the first scan further.
    constexpr std::size_t kFirst = std::size_t{64} << 10, kMost = std::size_t{1} << 20;
    for (std::size_t limit = kFirst;; limit *= 4) {
        Bytes start;
        uint64_t size = 0;
        if (!readFileStart(path, limit, start, size))
            return 0;
        try {
            TJPEGImage picture;
            picture.LoadFromData(std::move(start), path);
            const FitResult fit = fitAsSeen(picture, widthLimit, heightLimit);
            if (fit.newWidth < 1 || fit.newHeight < 1 || fit.newWidth > kMaxSide ||
                fit.newHeight > kMaxSide)
                return 0;
            return pictureWorkBytes(picture, fit.newWidth, fit.newHeight) +
                   static_cast<std::size_t>(size);
        } catch (const EJPEG& e) {
            // The start ended before the first scan: read more of it, up to a point.
            if (e.code() != jpeg::kNoImage || size <= limit)
                return 0;
            if (limit >= kMost)
                return std::nullopt;
        } catch (...) {
            // The step itself will meet the same and say so; on a worker nothing may escape.
            return 0;
        }
    }
}

} // namespace jr
