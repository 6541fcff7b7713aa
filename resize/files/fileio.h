// Reading a picture file whole, and writing new content over one without ever losing the old.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace jr {

// What tells one state of a file from another: which file it is, its length and the time of
// its last change.
struct FileStamp {
    uint64_t volume = 0, file = 0, size = 0;
    int64_t modified = 0; // in the platform's finest unit
    bool operator==(const FileStamp&) const = default;
};

// Raises EFOpenError, EReadError or EStreamError. The stamp, when asked for, is that of the
// file as it was read.
Bytes readWholeFile(const std::string& path, FileStamp* stamp = nullptr);

// The first bytes of a file, at most `limit`, and its length: for reading a header without the
// whole file. False when the file cannot be read.
bool readFileStart(const std::string& path, std::size_t limit, Bytes& start, uint64_t& size);

// The stamp of the file a path names now, links followed; false when it names nothing.
bool fileStamp(const std::string& path, FileStamp& stamp);

// Which file a path names, following links: the same two numbers for a link and its target and
// for two hard links. False when the path names nothing.
inline bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file) {
    FileStamp stamp;
    if (!fileStamp(path, stamp))
        return false;
    volume = stamp.volume;
    file = stamp.file;
    return true;
}

// Current folder, the separator and the name, joined as they are: at the root the separator
// is doubled, which the system reads as one.
inline std::string picturePath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

// A run's record of the temporary files it makes beside pictures, in the user's own folder: each
// name is on the disk there before its file is made, so that the start-up after a kill or a
// power cut removes every one the run left (recoverInterruptedWrites). Made at the first name,
// used by every thread of the run, and removed with it, once no temporary file it names is left.
class TemporaryRecord {
  public:
    TemporaryRecord();
    ~TemporaryRecord();
    TemporaryRecord(const TemporaryRecord&) = delete;
    TemporaryRecord& operator=(const TemporaryRecord&) = delete;

    // Names a temporary file about to be made; its entry once the name is on the disk, or -1
    // when the record cannot be written: the file is then not made.
    int64_t name(const std::string& path);
    // A name whose file was not made after all, since another file had it: never removed.
    void drop(int64_t entry);
    // A file it names removed again: the removal is made durable before the record goes.
    void removed(const std::string& path);

    struct File;

  private:
    bool open(); // with the lock held
    std::mutex mutex_;
    std::unique_ptr<File> file_;
    bool failed_ = false;
    uint64_t end_ = 0; // where the next entry goes
};

// What makes the renames of prepared write-backs durable, where one flush can cover several of
// them (a folder's on POSIX systems); nothing to do where each rename is written through.
class PendingFlushes {
  public:
    ~PendingFlushes() { flush(); }
    void add(const std::string& folder);
    bool pending() const { return !folders_.empty(); }
    void flush();

  private:
    std::vector<std::string> folders_;
};

// The file a rename replaced, still open: where the system frees a file's blocks as its last
// name goes, which can take as long as the rest of the write-back, they are freed when this is
// closed, by whichever thread has nothing better to do. Nothing where no file is held.
class ReplacedFile {
  public:
    ReplacedFile() = default;
    explicit ReplacedFile(intptr_t handle) : handle_(handle) {}
    ~ReplacedFile() { close(); }
    ReplacedFile(ReplacedFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    ReplacedFile& operator=(ReplacedFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }
    bool held() const { return handle_ != -1; }

  private:
    void close();
    intptr_t handle_ = -1;
};

// A write-back split where a user can first see it: on any thread, the new content made whole
// in a hidden temporary file beside the picture, with the old file's mode, owner and attributes,
// named in the run's record first (prepareWrite); then, in list order on the writer, that file
// put in the picture's place (commit). Nothing is prepared where any of that fails or cannot be
// done that way: the writer then writes the picture with writeFileSafely, which meets and raises
// the same. An unused temporary file goes with its PreparedWrite.
class PreparedWrite {
  public:
    // A platform's steps, from a temporary file made whole on.
    struct Steps {
        virtual ~Steps() = default;
        virtual void removeTemporary() = 0;
        virtual ReplacedFile replace(const Bytes& data, PendingFlushes& flushes) = 0;
    };
    PreparedWrite() = default;
    explicit PreparedWrite(std::unique_ptr<Steps> steps) : steps_(std::move(steps)) {}
    ~PreparedWrite() { discard(); }
    PreparedWrite(PreparedWrite&&) noexcept = default;
    PreparedWrite& operator=(PreparedWrite&& other) noexcept {
        discard();
        steps_ = std::move(other.steps_);
        return *this;
    }
    bool ready() const { return steps_ != nullptr; }
    // Renamed over the picture, its flush added to `flushes`; a rename refused there falls back
    // as writeFileSafely does, flushing what is pending first, and raises as it raises. Returns
    // the old file, to be closed off the writer.
    ReplacedFile commit(const Bytes& data, PendingFlushes& flushes) {
        const std::unique_ptr<Steps> steps = std::move(steps_);
        return steps->replace(data, flushes);
    }

  private:
    void discard() {
        if (steps_)
            steps_->removeTemporary();
        steps_.reset();
    }
    std::unique_ptr<Steps> steps_;
};

PreparedWrite prepareWrite(const std::string& path, const Bytes& data, TemporaryRecord* record);

// Replaces the file's content: a temporary file in the same folder renamed over it, or, where
// none can be made or renamed over it, a write in place that puts the old bytes back when it
// fails. Raises EFCreateError before anything is changed when the file may not be written,
// EWriteError when a write or flush fails; either way the file keeps its old content. With a
// record, the temporary file is named in it first.
void writeFileSafely(const std::string& path, const Bytes& data, TemporaryRecord* record = nullptr);

} // namespace jr
