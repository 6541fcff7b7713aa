// The batch run: the walk over the chooser's list, with later pictures prepared on worker
// threads while earlier ones are written, in list order, on the calling thread.
#include "resizer.h"

#include "errors.h"
#include "fileio.h"
#include "fit.h"
#include "freememory.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace jr {

namespace {

struct Job {
    std::string path;
    std::ptrdiff_t after = -1; // an earlier job on the same file, to be written first
    bool done = false;
    Bytes data;
    std::exception_ptr error;
    bool outOfMemory = false; // the error may be down to pictures prepared beside it
};

// Errors that say memory ran out, which a picture prepared alone may not meet.
bool isOutOfMemory(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EOutOfMemory&) {
        return true;
    } catch (const EOutOfResources&) {
        return true;
    } catch (const EStreamError& e) {
        return std::string(e.what()) == "Out of memory while expanding memory stream";
    } catch (...) {
        return false;
    }
}

// Jobs in list order; the same file reached twice (a link and its target, two hard links)
// depends on the earlier job, as a run one picture after another would read it only after
// writing it.
std::vector<Job> collectJobs(const ChooserState& chooser) {
    std::vector<Job> jobs;
    std::map<std::pair<uint64_t, uint64_t>, std::size_t> seen;
    const int32_t count = chooser.itemCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!chooser.itemSelected(i))
            continue;
        Job job;
        job.path = picturePath(chooser.currentFolder(), chooser.itemName(i));
        uint64_t volume = 0, file = 0;
        if (fileIdentity(job.path, volume, file)) {
            const auto key = std::make_pair(volume, file);
            const auto it = seen.find(key);
            if (it != seen.end())
                job.after = static_cast<std::ptrdiff_t>(it->second);
            seen[key] = jobs.size();
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

Bytes preparePicture(const std::string& path, int32_t widthLimit, int32_t heightLimit) {
    PictureStep step(
        path, [widthLimit] { return widthLimit; }, [heightLimit] { return heightLimit; });
    return step.finish();
}

// Workers prepare jobs in list order, a few ahead of the writer, as memory allows; the writer
// takes them in list order and writes them.
class Pipeline {
  public:
    Pipeline(std::vector<Job>& jobs, int32_t widthLimit, int32_t heightLimit, unsigned workers)
        : jobs_(jobs), widthLimit_(widthLimit), heightLimit_(heightLimit), ahead_(workers + 1),
          budget_(availableMemory()) {
        // Fewer workers than asked, down to none, where the system gives no more threads: the
        // writer then prepares what no worker takes.
        try {
            for (unsigned i = 0; i < workers; ++i)
                threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    // On every path, also when the writer raises: no worker outlives the run.
    ~Pipeline() { shutDown(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void writeAll() {
        for (std::size_t k = 0; k < jobs_.size(); ++k) {
            Job& job = jobs_[k];
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return job.done || threads_.empty(); });
            if (!job.done || (job.error && job.outOfMemory)) {
                // Memory ran short beside other pictures: the rest of the run goes one picture
                // after another, with the workers gone, so that what a picture meets now is
                // what a run without workers would meet.
                lock.unlock();
                shutDown();
                job.error = nullptr;
                try {
                    job.data = preparePicture(job.path, widthLimit_, heightLimit_);
                } catch (...) {
                    job.error = std::current_exception();
                }
                lock.lock();
            }
            if (job.error)
                std::rethrow_exception(job.error); // the destructor stops the workers
            Bytes data = std::move(job.data);
            lock.unlock();
            writeFileSafely(job.path, data);
            lock.lock();
            written_ = k + 1;
            changed_.notify_all();
        }
    }

  private:
    // Stops the workers once the pictures they are preparing are done, and waits for them.
    void shutDown() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.clear();
    }

    bool mayStart(std::size_t k) const {
        const Job& job = jobs_[k];
        return k < written_ + ahead_ &&
               (job.after < 0 || static_cast<std::size_t>(job.after) < written_);
    }

    void work() {
        prepareArithmetic();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || next_ >= jobs_.size() || mayStart(next_); });
            if (stop_ || next_ >= jobs_.size())
                return;
            Job& job = jobs_[next_++];
            lock.unlock();
            Bytes data;
            std::exception_ptr error;
            std::size_t reserved = 0;
            try {
                PictureStep step(
                    job.path, [this] { return widthLimit_; }, [this] { return heightLimit_; });
                reserved = step.workBytes();
                bool stopped;
                {
                    // Pictures in flight must fit together; one that does not fit beside the
                    // others waits until it is alone, and then goes on as a single run would.
                    std::unique_lock<std::mutex> budgetLock(mutex_);
                    changed_.wait(budgetLock, [&] {
                        return stop_ || reserved_ == 0 || reserved_ + reserved <= budget_;
                    });
                    stopped = stop_;
                    if (stopped) // the writer takes it from here, or nothing more is written
                        reserved = 0;
                    reserved_ += reserved;
                }
                if (!stopped)
                    data = step.finish();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            reserved_ -= reserved;
            job.data = std::move(data);
            job.error = error;
            job.outOfMemory = error && isOutOfMemory(error);
            // A job dropped at a stop is prepared again by the writer if the run goes on.
            job.done = !(stop_ && !error && job.data.empty());
            changed_.notify_all();
        }
    }

    std::vector<Job>& jobs_;
    const int32_t widthLimit_, heightLimit_;
    const std::size_t ahead_;
    const std::size_t budget_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;    // the next job a worker takes
    std::size_t written_ = 0; // jobs written so far
    std::size_t reserved_ = 0;
    bool stop_ = false;
};

} // namespace

void runBatch(const ChooserState& chooser, RunDialogs& dialogs) {
    runBatch(chooser, dialogs, std::max(1u, std::thread::hardware_concurrency()));
}

void runBatch(const ChooserState& chooser, RunDialogs& dialogs, unsigned workers) {
    if (dialogs.confirm(kConfirmText) != kResultYes)
        return;
    std::vector<Job> jobs = collectJobs(chooser);
    if (!jobs.empty()) {
        // The window is frozen for the whole run, so the limits read now are the ones each
        // picture's fit would read; it still uses only the governing one.
        const int32_t widthLimit = chooser.widthLimit();
        const int32_t heightLimit = chooser.heightLimit();
        if (workers <= 1 || jobs.size() == 1) {
            for (const Job& job : jobs)
                writeFileSafely(job.path, preparePicture(job.path, widthLimit, heightLimit));
        } else {
            Pipeline pipeline(jobs, widthLimit, heightLimit,
                              std::min<unsigned>(workers, static_cast<unsigned>(jobs.size())));
            pipeline.writeAll();
        }
    }
    dialogs.inform(kDoneText);
}

} // namespace jr
