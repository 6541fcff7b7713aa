// Copies of pictures kept while they are overwritten in place, so that a kill halfway through
// cannot leave a cut picture: the record format, and putting pictures back at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace jr {

// Puts back every picture that a killed run left cut on the in-place path, from the copy kept
// for it, and removes the copies. Copies that another running instance still holds are left
// alone. Errors are not raised: a copy that cannot be put back now stays for the next start.
void recoverInterruptedWrites();

namespace recovery {

// File names of complete copies end so; ones still being written carry ".part" after it.
inline constexpr const char* kSuffix = ".jpgr";
inline constexpr const char* kPartSuffix = ".jpgr.part";
// A run's record of the temporary files it makes beside pictures.
inline constexpr const char* kRunSuffix = ".jprun";

// Which file a picture is, told well enough that a number the system gives again to a new file
// is not taken for it: the volume and file number, and what the platform adds (on Linux the
// birth time, where the file system keeps one; on Windows the high half of the 128-bit file
// id). What the platform cannot tell is 0.
struct Identity {
    uint64_t volume = 0, file = 0, fileHigh = 0, birth = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of the file a path names, links followed; false when it names nothing.
bool identityOf(const std::string& path, Identity& identity);

struct Record {
    std::string target; // the file overwritten, as the file layer names it
    Identity identity;
    uint64_t oldLength = 0, newLength = 0;
    uint64_t checksum = 0;  // of the old bytes
    bool firstForm = false; // written before the identity had its second half
};

uint64_t checksum(const uint8_t* data, std::size_t size);

// What precedes the old bytes in a copy.
Bytes header(const Record& record);

// Reads a copy: false when it is not a whole one (cut short by a kill while it was written, or
// not ours), in which case the picture was never touched. A copy written before the identity
// held more than the volume and file number reads as firstForm, with the rest 0.
bool decode(const Bytes& raw, Record& record, std::size_t& oldOffset);

// Whether a file of this identity and length is what the record's write can have left: the
// same file, between the old and the new length. Of a copy in the first form only the volume
// and the file number can be compared.
bool isCutPicture(const Record& record, const Identity& now, uint64_t length);

// The start-up's order, the same on every platform; each platform's copies file supplies the
// steps:
//   names()                     the copies in the user's folder, whole ones and unfinished ones
//   Held hold(name), held(h)    the copy opened for this start-up alone; not held when a write
//                               going on in another instance holds it
//   unfinished(name)            a copy its run was killed while writing: the picture is untouched
//   read(h, raw)                the copy's bytes, false when they cannot be read now
//   Picture openIfCut(record)   the picture opened for writing when it is the record's file at a
//                               length its write can have left; valid(p) says whether it is
//   putBack(p, data, length)    the old bytes written, the file cut to them and flushed
//   remove(h, name)             the copy gone for good
template <class Steps> void recoverAll(Steps& steps) {
    for (const auto& name : steps.names()) {
        auto copy = steps.hold(name);
        if (!steps.held(copy))
            continue;
        if (steps.unfinished(name)) {
            steps.remove(copy, name);
            continue;
        }
        Bytes raw;
        if (!steps.read(copy, raw))
            continue;
        Record record;
        std::size_t offset = 0;
        if (decode(raw, record, offset)) {
            auto picture = steps.openIfCut(record);
            // One that cannot be put back now stays for the next start.
            if (steps.valid(picture) &&
                !steps.putBack(picture, raw.data() + offset, raw.size() - offset))
                continue;
        }
        // Put back, or not a copy of the file the path names now, or not whole: it goes.
        steps.remove(copy, name);
    }
}

// The run's record: a header of kEntryAlign bytes, then an entry for each temporary file, written
// before the file is made. Entries are written side by side by several threads, so each stands
// alone: a magic, its state, the path's length, the path and a checksum, padded to kEntryAlign. A
// kill or a power cut may leave a hole or a torn entry between whole ones; the reader steps over
// it.
inline constexpr std::size_t kEntryAlign = 64;
Bytes runRecordHeader();
Bytes temporaryEntry(const std::string& path);
// Where in an entry its state is, and the state of a name whose file was never made (the name
// was another file's): rewritten in place, it is not removed at start-up.
inline constexpr std::size_t kEntryStateAt = 8;
inline constexpr uint8_t kEntryDropped = 'D';
// The paths of the whole entries still in force, in order; false when it is not a record of ours.
bool decodeRunRecord(const Bytes& raw, std::vector<std::string>& paths);

// The start-up's removal of what killed runs left, with the steps of the copies above and:
//   runRecords()                the records of runs, whole or not
//   removeTemporary(path)       the file gone, or never there; false when it is there still
template <class Steps> void removeLeftTemporaries(Steps& steps) {
    for (const auto& name : steps.runRecords()) {
        auto record = steps.hold(name);
        if (!steps.held(record))
            continue; // its run goes on
        Bytes raw;
        if (!steps.read(record, raw))
            continue;
        std::vector<std::string> paths;
        decodeRunRecord(raw, paths);
        bool all = true;
        for (const std::string& path : paths)
            all = steps.removeTemporary(path) && all;
        // One that cannot be removed now is tried again at the next start.
        if (all)
            steps.remove(record, name);
    }
}

} // namespace recovery

} // namespace jr
