// The per-picture step: load, fit, draw into a new bitmap, encode; and what it will hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "files/fileio.h"

namespace jr {

class TJPEGImage;

// One picture's step, split where its large memory is taken: constructing it loads the file
// and fits the picture (raising what those raise); finish() checks the memory, draws into a new
// bitmap, encodes it and returns the new file's content. Everything made for the picture is
// released on every path.
class PictureStep {
  public:
    PictureStep(const std::string& path, int32_t widthLimit, int32_t heightLimit);
    // The same over a file's content already in memory; name is the path its messages give.
    PictureStep(Bytes data, const std::string& name, int32_t widthLimit, int32_t heightLimit);
    ~PictureStep();
    PictureStep(const PictureStep&) = delete;
    PictureStep& operator=(const PictureStep&) = delete;

    // Memory finish() holds at its peak, with the loaded file.
    std::size_t workBytes() const;
    Bytes finish();
    // The file as it was read.
    const FileStamp& stamp() const { return stamp_; }

  private:
    void load(Bytes data, int32_t widthLimit, int32_t heightLimit);

    std::string path_;
    FileStamp stamp_;
    std::unique_ptr<TJPEGImage> picture_;
    int32_t newWidth_ = 0;
    int32_t newHeight_ = 0;
};

// The new file's content for the picture at path; the stamp, when asked for, is that of the file
// as it was read.
Bytes preparePicture(const std::string& path, int32_t widthLimit, int32_t heightLimit,
                     FileStamp* stamp = nullptr);

// One picture whole: prepared, then written safely over the same file.
void resizePicture(const std::string& path, int32_t widthLimit, int32_t heightLimit);

// Memory one step holds at its peak for a loaded picture and its new size: the new bitmap, the
// decoder's and the encoder's work areas and the encoder's output.
std::size_t pictureWorkBytes(const TJPEGImage& picture, int32_t newWidth, int32_t newHeight);

// What a step on the file will hold at its peak, the file included, told from its length and a
// header read of its start, before the file is read whole. Nothing when it cannot be told that
// way (a header past the first megabyte); 0 when the step would fail before taking memory.
std::optional<std::size_t> estimateStepBytes(const std::string& path, int32_t widthLimit,
                                             int32_t heightLimit);

} // namespace jr
