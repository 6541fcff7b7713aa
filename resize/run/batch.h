// The batch run behind the resize button: the walk over the chooser's list, later pictures
// prepared on worker threads while earlier ones are written in list order.
#pragma once

#include <cstdint>
#include <string>

namespace jr {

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

// The two boxes the run opens; confirm is true when the run is to go on.
class RunDialogs {
  public:
    virtual ~RunDialogs() = default;
    virtual bool confirm(const std::string& text) = 0;
    virtual void inform(const std::string& text) = 0;
};

// The whole run behind the resize button. Errors are not caught: the first one in list order
// ends the run. Later pictures are prepared on worker threads (one a core, or `workers`; 1 means
// none) while earlier ones are written; the files are written on the calling thread, in list
// order, exactly as a run one picture after another would write them.
void runBatch(const ChooserState& chooser, RunDialogs& dialogs);
void runBatch(const ChooserState& chooser, RunDialogs& dialogs, unsigned workers);

} // namespace jr
