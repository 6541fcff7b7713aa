// The batch run's pipeline: admission of each picture's memory in list order, the workers that
// prepare pictures, the handing over to the writer and the writer's turn for each.
#include "run/pipeline.h"

#include "base/budget.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "base/freememory.h"
#include "files/fileio.h"
#include "picture/fit.h"
#include "picture/jpegcodec.h"
#include "run/step.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#ifdef __linux__
#include <pthread.h>
#endif

namespace jr::pipeline {

namespace {

// A picture of the run, and what has been made of it.
struct Job : Picture {
    explicit Job(const Picture& picture) : Picture(picture) {}
    bool done = false;
    Bytes data;
    PreparedWrite prepared; // data in a temporary file beside the picture, when a worker made one
    FileStamp stamp;        // the file as it was read
    std::exception_ptr error;
    bool outOfMemory = false; // the error may be down to pictures prepared beside it
    std::size_t reserved = 0; // memory counted for it until it is written
};

} // namespace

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
    Pipeline(const std::vector<Picture>& pictures, int32_t widthLimit, int32_t heightLimit,
             unsigned workers)
        : jobs_(pictures.begin(), pictures.end()), widthLimit_(widthLimit),
          heightLimit_(heightLimit), ahead_(kRoundsAhead * (workers + 1)) {
        // Fewer workers than asked, down to none, where the system gives no more threads.
        try {
            threads_.reserve(workers);
            for (unsigned i = 0; i < workers; ++i)
                nameThread(threads_.emplace_back([this] { work(); }), "jr-worker");
        } catch (...) {
        }
    }
    // On every path, also when the writer raises: no worker outlives the run, the renames made
    // are on the disk and no prepared temporary file is left.
    ~Pipeline() {
        shutDown();
        flushes_.flush();
        for (Job& job : jobs_)
            job.prepared = PreparedWrite();
    }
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
            // Renames made while the next picture was ready share one flush; none waits on a
            // worker unflushed.
            if ((!job.done && !threads_.empty() && flushes_.pending()) ||
                renamesUnflushed_ >= kRenamesAFlush) {
                const Unlocked outside(held);
                flushes_.flush();
                renamesUnflushed_ = 0;
            }
            waitFor(held, k);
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
                PreparedWrite prepared = std::move(job.prepared);
                Unlocked outside(held);
                if (prepared.ready()) {
                    ReplacedFile old = prepared.commit(data, flushes_);
                    ++renamesUnflushed_;
                    if (old.held() && !threads_.empty()) {
                        const Unlocked::Again again(outside);
                        replaced_.push_back(std::move(old));
                    }
                } else {
                    // Written whole, and on the disk, after the pictures before it.
                    flushes_.flush();
                    writeFileSafely(job.path, data, &record_);
                }
                data = Bytes();
            }
            release(held, job);
            written_ = k + 1;
            notifyChanged(held);
        }
    }

  private:
    // A flush at least this often, so that a power cut in a long run undoes few renames.
    static constexpr unsigned kRenamesAFlush = 16;

    // What a worker made of a job.
    struct Outcome {
        Bytes data;
        PreparedWrite prepared;
        FileStamp stamp;
        std::exception_ptr error;
        bool dropped = false; // stopped or paused before its memory could be counted whole
    };

    // Waits until job k is done, closing meanwhile old files the renames replaced. While it
    // waits, the worker that finishes k leaves the temporary file to it: the writer would be
    // idle, and the worker goes on to its next picture.
    void waitFor(Held& held, std::size_t k) {
        const Job& job = jobs_[k];
        if (threads_.empty())
            return;
        writerWaitsFor_ = k;
        while (!job.done) {
            if (!replaced_.empty()) {
                closeOneReplaced(held);
                continue;
            }
            changed_.wait(held, [&] { return job.done || !replaced_.empty(); });
        }
        writerWaitsFor_ = kNone;
    }

    // One of the old files the renames replaced, closed with the lock left.
    void closeOneReplaced(Held& held) {
        ReplacedFile old = std::move(replaced_.back());
        replaced_.pop_back();
        const Unlocked outside(held);
        old = ReplacedFile();
    }

    // Stops the workers once the pictures they are preparing are done, and waits for them.
    void shutDown() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            stopSeen_ = true;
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
        notifyChanged(held);
        changed_.wait(held, [&] { return busy_ == 0; });
        for (std::size_t j = k; j < jobs_.size(); ++j) {
            Job& later = jobs_[j];
            release(held, later);
            later.done = false;
            later.data = Bytes();
            later.prepared = PreparedWrite();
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
        notifyChanged(held);
    }

    bool mayStart(const Held&, std::size_t k) const {
        const Job& job = jobs_[k];
        return k < written_ + ahead_ &&
               (job.after < 0 || static_cast<std::size_t>(job.after) < written_);
    }

    // Waits until `need` more bytes may be taken for job k beside what is counted already, or
    // the run stops or the workers pause (false). The job the writer waits for always may, and
    // so may one alone when `orAlone`; others while it fits in what the machine has free. That
    // is read with the lock left: on a busy machine the read takes a while, and every worker
    // woken would read it in turn with the lock held, the others waiting behind it.
    bool waitForRoom(Held& held, std::size_t k, std::size_t need, bool orAlone) {
        for (;;) {
            if (stop_ || paused_)
                return false;
            if (k == written_ || need == 0 || (orAlone && reserved_ == 0))
                return true;
            const uint64_t seen = changes_;
            std::size_t free = 0;
            {
                const Unlocked outside(held);
                free = budget::available();
            }
            if (stop_ || paused_)
                return false;
            if (budget::fitsBeside(need, reserved_, free))
                return true;
            changed_.wait(held, [&] { return stop_ || paused_ || changes_ != seen; });
        }
    }

    // Wakes whoever waits on what the run's state now is.
    void notifyChanged(const Held&) {
        ++changes_;
        changed_.notify_all();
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

    // Waits for a job this worker may start, in list order; nothing once the run stops. Old
    // files the writer replaced are closed here meanwhile.
    std::optional<std::size_t> takeNext(Held& held) {
        for (;;) {
            changed_.wait(held, [&] {
                return stop_ || !replaced_.empty() ||
                       (next_ < jobs_.size() && !paused_ && mayStart(held, next_));
            });
            if (replaced_.empty())
                break;
            closeOneReplaced(held);
        }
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
        changed_.wait(held, [&] { return stop_ || paused_ || admitted_ == k; });
        if (!waitForRoom(held, k, need, true))
            return false;
        job.reserved = estimate ? need : std::min(budget::available(), SIZE_MAX / 4);
        reserved_ += job.reserved;
        admitted_ = k + 1;
        notifyChanged(held);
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
            if (!outcome.dropped) {
                outcome.data = step.finish();
                // What nobody sees yet is made here, beside the other workers' pictures, unless
                // the writer waits for this very picture with nothing else to do.
                if (!stopping() && writerWaitsFor_.load() != k)
                    outcome.prepared = prepareWrite(jobs_[k].path, outcome.data, &record_);
            }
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
        if (!waitForRoom(held, k, extra, false))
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
            job.prepared = std::move(outcome.prepared);
            job.stamp = outcome.stamp;
            job.error = outcome.error;
            job.outOfMemory = outcome.error && isOutOfMemory(outcome.error);
            // From here until it is written the job holds its output alone.
            const std::size_t kept = job.data.capacity();
            reserved_ -= job.reserved - std::min(job.reserved, kept);
            job.reserved = std::min(job.reserved, kept);
            // A job dropped at a stop is prepared again by the writer if the run goes on.
            job.done = !(stop_ && !outcome.error && job.data.empty());
        }
        notifyChanged(held);
    }

    // Read outside the lock: a stop seen late only costs a temporary file made and removed.
    bool stopping() const { return stopSeen_.load(std::memory_order_relaxed); }

    std::vector<Job> jobs_;
    const int32_t widthLimit_, heightLimit_;
    TemporaryRecord record_;
    PendingFlushes flushes_;        // the writer's alone
    unsigned renamesUnflushed_ = 0; // the writer's alone
    std::atomic<bool> stopSeen_{false};
    static constexpr std::size_t kNone = SIZE_MAX;
    std::atomic<std::size_t> writerWaitsFor_{kNone};
    std::vector<ReplacedFile> replaced_; // for a worker to close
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
    uint64_t changes_ = 0; // told on by notifyChanged
};

} // namespace

bool writePictures(const std::vector<Picture>& pictures, int32_t widthLimit, int32_t heightLimit,
                   unsigned workers, const Between& between) {
    tuneAllocator();
    // What the run freed goes back to the system however it ends, its pictures' buffers too.
    struct ReleaseAtEnd {
        ~ReleaseAtEnd() { handBackMemory(); }
    } releaseAtEnd;
    if (pictures.empty())
        return !between || between(0);
    // One worker is the writer alone: no thread is started beside it.
    workers = budget::workersFor(workers, pictures.size());
    Pipeline pipeline(pictures, widthLimit, heightLimit, workers > 1 ? workers : 0);
    return pipeline.writeAll(between);
}

} // namespace jr::pipeline
