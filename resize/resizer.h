// The per-picture step and the batch run's walk over the chooser's list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bytes.h"
#include "fileio.h"

namespace jr {

using LimitSource = std::function<int32_t()>;

class TJPEGImage;

// One picture's step, split where its large memory is taken: constructing it loads the file
// and fits the picture (raising what those raise); finish() checks the memory, draws into a new
// bitmap, encodes it and returns the new file's content. Everything made for the picture is
// released on every path.
class PictureStep {
  public:
    PictureStep(const std::string& path, const LimitSource& widthLimit,
                const LimitSource& heightLimit);
    ~PictureStep();
    PictureStep(const PictureStep&) = delete;
    PictureStep& operator=(const PictureStep&) = delete;

    // Memory finish() holds at its peak, with the loaded file.
    std::size_t workBytes() const;
    Bytes finish();
    // The file as it was read.
    const FileStamp& stamp() const { return stamp_; }

  private:
    std::string path_;
    FileStamp stamp_;
    std::unique_ptr<TJPEGImage> picture_;
    int32_t newWidth_ = 0;
    int32_t newHeight_ = 0;
};

// Load, fit, draw into a new bitmap, take the picture from it and write it over the same file.
void resizePicture(const std::string& path, const LimitSource& widthLimit,
                   const LimitSource& heightLimit);

// Memory one step holds at its peak for a loaded picture and its new size: the new bitmap, the
// decoder's and the encoder's work areas and the encoder's output.
std::size_t pictureWorkBytes(const TJPEGImage& picture, int32_t newWidth, int32_t newHeight);

// What a step on the file will hold at its peak, the file included, told from its length and a
// header read of its start, before the file is read whole. Nothing when it cannot be told that
// way (a header past the first megabyte); 0 when the step would fail before taking memory.
std::optional<std::size_t> estimateStepBytes(const std::string& path, int32_t widthLimit,
                                             int32_t heightLimit);

// What the batch run reads from the window. It is read on the calling thread only.
class ChooserState {
  public:
    virtual ~ChooserState() = default;
    virtual std::string currentFolder() const = 0;
    virtual int32_t itemCount() const = 0;
    virtual std::string itemName(int32_t index) const = 0;
    virtual bool itemSelected(int32_t index) const = 0;
    virtual int32_t widthLimit() const = 0;
    virtual int32_t heightLimit() const = 0;
};

// The two boxes the run opens; confirm returns the box's result (6 for Yes).
class RunDialogs {
  public:
    virtual ~RunDialogs() = default;
    virtual int confirm(const std::string& text) = 0;
    virtual void inform(const std::string& text) = 0;
};

extern const char* const kConfirmText;
extern const char* const kDoneText;
constexpr int kResultYes = 6;

// Current folder, the separator and the name, joined as they are.
std::string picturePath(const std::string& folder, const std::string& name);

// The whole run behind the resize button. Errors are not caught: the first one in list order
// ends the run. Later pictures are prepared on worker threads (one a core, or `workers`; 1 means
// none) while earlier ones are written; the files are written on the calling thread, in list
// order, exactly as a run one picture after another would write them.
void runBatch(const ChooserState& chooser, RunDialogs& dialogs);
void runBatch(const ChooserState& chooser, RunDialogs& dialogs, unsigned workers);

} // namespace jr
