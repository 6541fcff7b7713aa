// The batch run behind the resize button: the walk over the chooser's list, later pictures
// prepared on worker threads while earlier ones are written in list order.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

class BackgroundRun;

// The window's side of a run that works on a thread of its own.
class RunWatcher {
  public:
    virtual ~RunWatcher() = default;
    // On the run's thread, each time what the run shows changed, and once after it ended.
    virtual void changed() = 0;
    // On the window's thread: keeps the window alive until run.finished(), showing how far it
    // is and passing on a stop. False when the window is closing: no final box is shown.
    virtual bool watch(BackgroundRun& run) = 0;
};

// How far a run is: pictures written of those selected, and the name of the one being
// resized now (empty once every one is written).
struct RunProgress {
    int32_t written = 0;
    int32_t total = 0;
    std::string name;
};

// A confirmed run working on a thread of its own, as the pictures of the chooser stood when it
// was made. Pictures are written in list order; a stop ends it after the picture being written.
class BackgroundRun {
  public:
    BackgroundRun(const ChooserState& chooser, RunWatcher& watcher);
    BackgroundRun(const ChooserState& chooser, RunWatcher& watcher, unsigned workers);
    // Stops the run as stop() does and waits for it.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // No picture after the one being written is read or written. Any thread.
    void stop();
    bool stopAsked() const { return stop_; }
    bool finished() const { return finished_; }
    // Once finished: whether it ended in an error.
    bool failed() const;
    RunProgress progress() const;
    // Waits until the run has ended; the window's thread waits so only where the system leaves
    // it no choice (the session ends).
    void wait();
    // Once finished: the text of the box that ends the run. The run's first error is raised
    // here instead, as it was raised.
    std::string outcome();

  private:
    struct Plan;
    void work();
    void written(std::size_t count);

    std::unique_ptr<Plan> plan_;
    RunWatcher& watcher_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    mutable std::mutex mutex_;
    RunProgress progress_;
    std::exception_ptr error_;
    bool stopped_ = false;
    std::thread thread_;
};

// The run behind the resize button with the window alive: the confirmation, the run on a thread
// of its own watched by the window, then the completion or stop box, or the first error raised.
void runBatch(const ChooserState& chooser, RunDialogs& dialogs, RunWatcher& watcher);

// The whole run behind the resize button. Errors are not caught: the first one in list order
// ends the run. Later pictures are prepared on worker threads (one a core, or `workers`; 1 means
// none) while earlier ones are written; the files are written on the calling thread, in list
// order, exactly as a run one picture after another would write them.
void runBatch(const ChooserState& chooser, RunDialogs& dialogs);
void runBatch(const ChooserState& chooser, RunDialogs& dialogs, unsigned workers);

} // namespace jr
