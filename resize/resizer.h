// The per-picture step and the batch run's walk over the chooser's list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace jr {

using LimitSource = std::function<int32_t()>;

class TJPEGImage;

// Memory one step holds at its peak for a loaded picture and its new size: the new bitmap, the
// decoder's and the encoder's work areas and the encoder's output.
std::size_t pictureWorkBytes(const TJPEGImage& picture, int32_t newWidth, int32_t newHeight);

// Load, fit, draw into a new bitmap, take the picture from it and write it over the same file.
// Everything made for the picture is released on every path.
void resizePicture(const std::string& path, const LimitSource& widthLimit,
                   const LimitSource& heightLimit);

// What the batch run reads from the window, at the moment it needs it.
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

// The whole run behind the resize button. Errors are not caught: the first one ends the run.
void runBatch(const ChooserState& chooser, RunDialogs& dialogs);

} // namespace jr
