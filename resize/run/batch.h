// The batch run behind the resize button: the walk over the chosen names, later pictures
// prepared on worker threads while earlier ones are written in list order.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jr {

// What the window asks a run to do, made once when the button is pressed from the rows the
// user sees: the run reads nothing of the window after it.
struct RunRequest {
    std::string folder;             // the folder the file list shows
    std::vector<std::string> names; // the chosen names, in list order, as the folder holds them
    int32_t widthLimit = 0, heightLimit = 0;
    // Threads that prepare pictures: 0 for one a processor the process may run on, 1 for the
    // writer alone.
    unsigned workers = 0;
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

// A confirmed run working on a thread of its own. Pictures are written in list order; a stop
// ends it after the picture being written.
class BackgroundRun {
  public:
    BackgroundRun(const RunRequest& request, RunWatcher& watcher);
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

// The one door of a run, for both programs, the tests and the benchmark: the confirmation, the
// run on a thread of its own watched by the window, then the completion or stop box, or the
// first error in list order raised as it was, with nothing after it written. The files are
// written in list order, exactly as a run one picture after another would write them.
void runBatch(const RunRequest& request, RunDialogs& dialogs, RunWatcher& watcher);

} // namespace jr
