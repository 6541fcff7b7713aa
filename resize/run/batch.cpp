// The batch run: the walk over the chosen names, on a thread of its own, through the pipeline
// (run/pipeline.h), and its boxes.
#include "run/batch.h"

#include "base/messages.h"
#include "base/processors.h"
#include "files/fileio.h"
#include "picture/fit.h"
#include "run/pipeline.h"

#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace jr {

namespace {

using pipeline::Picture;

// The pictures in list order; the same file reached twice (a link and its target, two hard
// links) depends on the earlier one, as a run one picture after another would read it only
// after writing it.
std::vector<Picture> collectPictures(const RunRequest& request) {
    std::vector<Picture> pictures;
    pictures.reserve(request.names.size());
    std::map<std::pair<uint64_t, uint64_t>, std::size_t> seen;
    for (const std::string& name : request.names) {
        Picture picture;
        picture.name = name;
        picture.path = picturePath(request.folder, picture.name);
        uint64_t volume = 0, file = 0;
        if (fileIdentity(picture.path, volume, file)) {
            const auto key = std::make_pair(volume, file);
            const auto it = seen.find(key);
            if (it != seen.end())
                picture.after = static_cast<std::ptrdiff_t>(it->second);
            seen[key] = pictures.size();
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

} // namespace

// The limits come with the names: each picture's fit still uses only the governing one.
struct BackgroundRun::Plan {
    std::vector<Picture> pictures;
    int32_t widthLimit, heightLimit;
    unsigned workers;
};

BackgroundRun::BackgroundRun(const RunRequest& request, RunWatcher& watcher)
    : plan_(new Plan{collectPictures(request), request.widthLimit, request.heightLimit,
                     request.workers ? request.workers : usableProcessors()}),
      watcher_(watcher) {
    progress_.total = static_cast<int32_t>(plan_->pictures.size());
    if (!plan_->pictures.empty())
        progress_.name = plan_->pictures.front().name;
    try {
        thread_ = std::thread([this] {
            pipeline::nameThisThread("jr-run");
            work();
        });
    } catch (...) {
        work(); // no thread to be had: the run holds the window, as a short one would
    }
}

BackgroundRun::~BackgroundRun() {
    stop();
    wait();
}

void BackgroundRun::stop() {
    stop_ = true;
}

void BackgroundRun::wait() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool BackgroundRun::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ && error_ != nullptr;
}

RunProgress BackgroundRun::progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

void BackgroundRun::work() {
    prepareArithmetic();
    bool whole = false;
    try {
        whole = pipeline::writePictures(plan_->pictures, plan_->widthLimit, plan_->heightLimit,
                                        plan_->workers, [this](std::size_t k) {
                                            written(k);
                                            return !stop_;
                                        });
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = !whole;
    }
    finished_ = true;
    watcher_.changed();
}

void BackgroundRun::written(std::size_t count) {
    if (count == 0)
        return; // shown from the start
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.written = static_cast<int32_t>(count);
        progress_.name =
            count < plan_->pictures.size() ? plan_->pictures[count].name : std::string();
    }
    watcher_.changed();
}

std::string BackgroundRun::outcome() {
    wait();
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_)
        std::rethrow_exception(error_);
    return stopped_ ? messages::stopped(progress_.written, progress_.total) : messages::kDone;
}

void runBatch(const RunRequest& request, RunDialogs& dialogs, RunWatcher& watcher) {
    if (!dialogs.confirm(messages::kConfirm))
        return;
    BackgroundRun run(request, watcher);
    const bool windowStays = watcher.watch(run);
    run.wait();
    // A window closing shows nothing more; the run stopped as a stop would have stopped it.
    if (windowStays)
        dialogs.inform(run.outcome());
}

} // namespace jr
