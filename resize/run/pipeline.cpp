// The batch run's pipeline: admission of each picture's memory in list order, the workers that
// prepare pictures, the handing over to the writer and the writer's turn for each.
#include "run/pipeline.h"

#include "base/budget.h"
#include "base/errors.h"
#include "base/freememory.h"
#include "picture/fit.h"
#include "picture/jpegcodec.h"
#include "run/step.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#ifdef __linux__
#include <pthread.h>
#endif

namespace jr::pipeline {

void nameThisThread([[maybe_unused]] const char* name) {
#ifdef __linux__
    ::pthread_setname_np(::pthread_self(), name);
#endif
}

namespace {

// Names a thread just started, before it may have run at all: a worker also names itself first
// thing, and whichever comes first, it bears its name before it does anything else.
void nameThread([[maybe_unused]] std::thread& thread, [[maybe_unused]] const char* name) {
#ifdef __linux__
    ::pthread_setname_np(thread.native_handle(), name);
#endif
}

// What the run's pictures freed and the pools keep for the next picture goes back to the system.
void handBackMemory() {
    releaseFreeMemory();
    jpeg::releaseKeptWorkAreas();
}

// Errors that say memory ran out, which a picture prepared alone may not meet.
bool isOutOfMemory(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EOutOfMemory&) {
        return true;
    } catch (const EOutOfResources&) {
        return true;
    } catch (const EStreamOutOfMemory&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The pipeline's lock, taken. A helper that takes a Held is entered and left with the lock held;
// one that takes an Unlocked runs outside it.
using Held = std::unique_lock<std::mutex>;

// Leaves the lock for a span of work and takes it back at the span's end, also when the work
// raises.
class Unlocked {
  public:
    explicit Unlocked(Held& held) : held_(held) { held_.unlock(); }
    ~Unlocked() { held_.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

    // The lock taken again for a moment inside the span.
    class Again {
      public:
        explicit Again(Unlocked& outside) : held_(outside.held_) { held_.lock(); }
        ~Again() { held_.unlock(); }
        Again(const Again&) = delete;
        Again& operator=(const Again&) = delete;
        Held& held() { return held_; }

      private:
        Held& held_;
    };

  private:
    Held& held_;
};

// Workers prepare jobs up to a few rounds ahead of the writer, so that a picture that takes
// longer than the rest holds up only its own worker; each job's memory is counted before its file
// is read and until its output is written, and jobs are admitted in list order while what they
// need fits in what the machine has free; the job the writer waits for is always admitted. The
// writer takes them in list order and writes them, and prepares itself what no worker took:
// every job of a run with no worker threads.
class Pipeline {
    static constexpr std::size_t kRoundsAhead = 4;

  public:
    Pipeline(std::vector<Job>& jobs, int32_t widthLimit, int32_t heightLimit, unsigned workers)
        : jobs_(jobs), widthLimit_(widthLimit), heightLimit_(heightLimit),
          ahead_(kRoundsAhead * (workers + 1)) {
        // Fewer workers than asked, down to none, where the system gives no more threads.
        try {
            threads_.reserve(workers);
            for (unsigned i = 0; i < workers; ++i)
                nameThread(threads_.emplace_back([this] { work(); }), "jr-worker");
        } catch (...) {
        }
    }
    // On every path, also when the writer raises: no worker outlives the run.
    ~Pipeline() { shutDown(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // False when a stop ended the run before every job was written.
    bool writeAll(const Between& between) {
        for (std::size_t k = 0;; ++k) {
            const bool goOn = !between || between(k);
            if (k == jobs_.size())
                return true;
            if (!goOn)
                return false;
            Job& job = jobs_[k];
            Held held(mutex_);
            changed_.wait(held, [&] { return job.done || threads_.empty(); });
            // A file changed since it was read, or gone, is taken as it is now, as a run one
            // picture after another would take it; so is a picture that met too little memory
            // beside others, now with the memory to itself.
            bool again = !job.done || (job.error && job.outOfMemory);
            if (!again && !job.error) {
                const Unlocked outside(held);
                FileStamp now;
                again = !fileStamp(job.path, now) || !(now == job.stamp);
            }
            if (again)
                prepareAlone(held, k);
            if (job.error)
                std::rethrow_exception(job.error); // the destructor stops the workers
            {
                Bytes data = std::move(job.data);
                const Unlocked outside(held);
                writeFileSafely(job.path, data);
                data = Bytes();
            }
            release(held, job);
            written_ = k + 1;
            changed_.notify_all();
        }
    }

  private:
    // What a worker made of a job.
    struct Outcome {
        Bytes data;
        FileStamp stamp;
        std::exception_ptr error;
        bool dropped = false; // stopped or paused before its memory could be counted whole
    };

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

    void release(const Held&, Job& job) {
        reserved_ -= job.reserved;
        job.reserved = 0;
    }

    // Prepares job k on the writer with nothing else in memory: the workers pause, what they
    // had prepared beyond k is dropped to be prepared again, and they go on after it.
    void prepareAlone(Held& held, std::size_t k) {
        paused_ = true;
        changed_.notify_all();
        changed_.wait(held, [&] { return busy_ == 0; });
        for (std::size_t j = k; j < jobs_.size(); ++j) {
            Job& later = jobs_[j];
            release(held, later);
            later.done = false;
            later.data = Bytes();
            later.error = nullptr;
            later.outOfMemory = false;
        }
        next_ = admitted_ = k + 1;
        Job& job = jobs_[k];
        // Memory the workers' pictures left in the pools goes back first; a run without workers
        // keeps its buffers for the next picture.
        const bool handBack = !threads_.empty();
        {
            // The workers are paused: job k is the writer's alone.
            const Unlocked outside(held);
            if (handBack)
                handBackMemory();
            // Memory that ran out beside what the pools kept is tried once more without it.
            for (bool retry = !handBack;; retry = false) {
                try {
                    job.data = preparePicture(job.path, widthLimit_, heightLimit_, &job.stamp);
                    job.error = nullptr;
                } catch (...) {
                    job.error = std::current_exception();
                }
                if (!retry || !job.error || !isOutOfMemory(job.error))
                    break;
                handBackMemory();
            }
        }
        job.done = true;
        job.reserved = job.data.capacity();
        reserved_ += job.reserved;
        paused_ = false;
        changed_.notify_all();
    }

    bool mayStart(const Held&, std::size_t k) const {
        const Job& job = jobs_[k];
        return k < written_ + ahead_ &&
               (job.after < 0 || static_cast<std::size_t>(job.after) < written_);
    }

    // Whether `need` more bytes may be taken now beside what is counted already: the job the
    // writer waits for always may; others while it fits in what the machine has free.
    bool fits(const Held&, std::size_t k, std::size_t need) const {
        return k == written_ || need == 0 || budget::fitsBeside(need, reserved_);
    }

    void work() {
        nameThisThread("jr-worker");
        prepareArithmetic();
        Held held(mutex_);
        // Workers stay until the run ends: a pause may hand jobs back to them.
        while (const std::optional<std::size_t> k = takeNext(held)) {
            Outcome outcome;
            const bool admitted = admit(held, *k);
            if (admitted)
                prepare(held, *k, outcome);
            handOver(held, *k, admitted, outcome);
        }
    }

    // Waits for a job this worker may start, in list order; nothing once the run stops.
    std::optional<std::size_t> takeNext(Held& held) {
        changed_.wait(held, [&] {
            return stop_ || (next_ < jobs_.size() && !paused_ && mayStart(held, next_));
        });
        if (stop_)
            return std::nullopt;
        ++busy_;
        return next_++;
    }

    // Counts job k's memory, told before its file is read, and waits until the jobs before it
    // are admitted and it fits beside them. False when the run stops or the writer pauses the
    // workers first: the writer then takes it from here, or nothing more is written.
    bool admit(Held& held, std::size_t k) {
        Job& job = jobs_[k];
        std::optional<std::size_t> estimate;
        {
            const Unlocked outside(held);
            estimate = estimateStepBytes(job.path, widthLimit_, heightLimit_);
        }
        // A picture whose header cannot be read at its start waits until it is alone, and is
        // counted as all there is, so that nothing joins it.
        const std::size_t need = estimate ? *estimate : SIZE_MAX;
        changed_.wait(held, [&] {
            return stop_ || paused_ || (admitted_ == k && (fits(held, k, need) || reserved_ == 0));
        });
        if (stop_ || paused_)
            return false;
        job.reserved = estimate ? need : std::min(budget::available(), SIZE_MAX / 4);
        reserved_ += job.reserved;
        admitted_ = k + 1;
        changed_.notify_all();
        return true;
    }

    // Loads, fits, draws and encodes job k outside the lock; a file that grew since its start
    // was read has the rest counted before it is drawn.
    void prepare(Held& held, std::size_t k, Outcome& outcome) {
        Unlocked outside(held);
        try {
            PictureStep step(jobs_[k].path, widthLimit_, heightLimit_);
            outcome.stamp = step.stamp();
            outcome.dropped = !countGrowth(outside, k, step.workBytes());
            if (!outcome.dropped)
                outcome.data = step.finish();
        } catch (...) {
            outcome.error = std::current_exception();
        }
    }

    // Waits, with the lock taken again for the time, until what the step needs beyond what
    // job k was counted for fits; false when the run stops or the workers pause first.
    bool countGrowth(Unlocked& outside, std::size_t k, std::size_t actual) {
        Unlocked::Again again(outside);
        Held& held = again.held();
        Job& job = jobs_[k];
        if (actual <= job.reserved)
            return true;
        const std::size_t extra = actual - job.reserved;
        changed_.wait(held, [&] { return stop_ || paused_ || fits(held, k, extra); });
        if (stop_ || paused_)
            return false;
        job.reserved += extra;
        reserved_ += extra;
        return true;
    }

    // Gives job k's outcome to the writer, or drops it to be prepared again: by the writer, or
    // by a worker after a pause.
    void handOver(const Held& held, std::size_t k, bool admitted, Outcome& outcome) {
        Job& job = jobs_[k];
        --busy_;
        if (admitted && outcome.dropped)
            release(held, job);
        if (admitted && !outcome.dropped) {
            job.data = std::move(outcome.data);
            job.stamp = outcome.stamp;
            job.error = outcome.error;
            job.outOfMemory = outcome.error && isOutOfMemory(outcome.error);
            // From here until it is written the job holds its output alone.
            const std::size_t held = job.data.capacity();
            reserved_ -= job.reserved - std::min(job.reserved, held);
            job.reserved = std::min(job.reserved, held);
            // A job dropped at a stop is prepared again by the writer if the run goes on.
            job.done = !(stop_ && !outcome.error && job.data.empty());
        }
        changed_.notify_all();
    }

    std::vector<Job>& jobs_;
    const int32_t widthLimit_, heightLimit_;
    const std::size_t ahead_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the next job a worker takes
    std::size_t admitted_ = 0; // jobs whose memory has been counted, in list order
    std::size_t written_ = 0;  // jobs written so far
    std::size_t reserved_ = 0;
    unsigned busy_ = 0;   // workers between taking a job and handing it over
    bool paused_ = false; // the writer prepares a job alone
    bool stop_ = false;
};

} // namespace

bool writeJobs(std::vector<Job>& jobs, int32_t widthLimit, int32_t heightLimit, unsigned workers,
               const Between& between) {
    tuneAllocator();
    // What the run freed goes back to the system however it ends, its pictures' buffers too.
    struct ReleaseAtEnd {
        ~ReleaseAtEnd() { handBackMemory(); }
    } releaseAtEnd;
    if (jobs.empty())
        return !between || between(0);
    // One worker is the writer alone: no thread is started beside it.
    workers = budget::workersFor(workers, jobs.size());
    Pipeline pipeline(jobs, widthLimit, heightLimit, workers > 1 ? workers : 0);
    return pipeline.writeAll(between);
}

} // namespace jr::pipeline
