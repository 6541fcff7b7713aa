// The write-back's order, the same on every platform: each platform's file supplies the steps
// (writeback_posix.cpp, writeback_win.cpp), and the order in which they are taken, with every
// way out, is written here once. A fix to one platform's step shows where the other's is.
#pragma once

#include "base/bytes.h"
#include "base/errors.h"
#include "base/messages.h"
#include "files/fileio.h"

#include <string>

namespace jr::writeback {

enum class Filled { Done, OwnerLost, Failed };

// Steps is made for one write-back and supplies:
//   Steps(path)          the file the path leads to (a link's target), refused with
//                        EFCreateError when it may not be written; exists() says whether it is
//   createTemporary(record, recordedOnly)  a hidden temporary file beside it, named in the
//                        record first where there is one (and only so, when recordedOnly);
//                        false with the error kept
//   fill(data)           every byte written and flushed, the old file's mode, owner and
//                        attributes given, the file closed: Done, OwnerLost when the owner
//                        cannot be given back, or Failed
//   removeTemporary()    the temporary file gone, unless it has taken the picture's place
//   replace()            renamed over the picture; false with the error kept
//   flushLater(flushes)  what makes the rename durable, added to them
//   holdOld(), takeReplaced()  the picture held open from before the rename, to be closed after
//                        it where that frees its blocks (ReplacedFile); or nothing
//   inPlaceAfterCreate(), inPlaceAfterRename()  whether the kept error leaves writing in place
//   raiseCreateError()   EFCreateError with the kept error
//   Picture openPicture()                the picture opened for writing in place
//   Bytes readOld(Picture&)
//   makeCopy(Picture&, old, newLength)       the copy of the old bytes kept in the user's
//                        folder, on the disk before anything changes (raises without one);
//                        copy.discard() once the picture is whole again
//   reserve(Picture&, length)                room for the new length, the length unchanged
//   overwrite(Picture&, data, oldLength)     written from the start, cut, flushed
//   restore(Picture&, old)                   the old bytes put back and flushed

// Overwrites the picture where it is. The old bytes stay in memory and in the copy, so that a
// failure, a kill or a power cut after the first changed byte never leaves it cut.
template <class Steps> void writeInPlace(Steps& steps, const Bytes& data) {
    typename Steps::Picture picture = steps.openPicture();
    const Bytes old = steps.readOld(picture);
    auto copy = steps.makeCopy(picture, old, data.size());
    if (!steps.reserve(picture, data.size())) {
        copy.discard();
        throw EWriteError(messages::kStreamWriteError); // nothing has changed yet
    }
    if (!steps.overwrite(picture, data, old.size())) {
        if (steps.restore(picture, old))
            copy.discard();
        throw EWriteError(messages::kStreamWriteError);
    }
    copy.discard();
}

// The new content whole in a temporary file beside the picture, named in the record: false, with
// nothing left of it, where it cannot be made so (the whole write-back then meets the same and
// decides).
template <class Steps>
bool prepareTemporary(Steps& steps, const Bytes& data, TemporaryRecord& record) {
    if (!steps.createTemporary(&record, true))
        return false;
    if (steps.fill(data) == Filled::Done)
        return true;
    steps.removeTemporary();
    return false;
}

// The temporary file renamed over the picture, what makes it durable added to the flushes;
// where the rename is refused, in place, what is pending flushed first so that the pictures
// reach the disk in list order, or the error.
template <class Steps>
void replaceWithTemporary(Steps& steps, const Bytes& data, PendingFlushes& flushes) {
    if (steps.replace()) {
        steps.flushLater(flushes);
        return;
    }
    steps.removeTemporary();
    if (steps.exists() && steps.inPlaceAfterRename()) {
        flushes.flush();
        return writeInPlace(steps, data);
    }
    steps.raiseCreateError();
}

// A write-back prepared up to the rename; nothing where it cannot be (writeFileSafely then
// decides).
template <class FileSteps>
PreparedWrite prepare(const std::string& path, const Bytes& data, TemporaryRecord* record) {
    struct Prepared final : PreparedWrite::Steps {
        explicit Prepared(const std::string& path) : steps(path) {}
        void removeTemporary() override { steps.removeTemporary(); }
        ReplacedFile replace(const Bytes& data, PendingFlushes& flushes) override {
            replaceWithTemporary(steps, data, flushes);
            return steps.takeReplaced();
        }
        FileSteps steps;
    };
    if (!record)
        return {};
    try {
        auto prepared = std::make_unique<Prepared>(path);
        if (prepareTemporary(prepared->steps, data, *record)) {
            prepared->steps.holdOld();
            return PreparedWrite(std::move(prepared));
        }
    } catch (const std::exception&) {
        // Refused before anything was made: the writer meets it again in list order.
    }
    return {};
}

// The new content through a temporary file renamed over the picture; where no temporary file
// can be made there, or renamed over it, or given the old owner, in place.
template <class Steps>
void writeBack(const std::string& path, const Bytes& data, TemporaryRecord* record) {
    Steps steps(path);
    if (!steps.createTemporary(record)) {
        if (steps.exists() && steps.inPlaceAfterCreate())
            return writeInPlace(steps, data);
        steps.raiseCreateError();
    }
    switch (steps.fill(data)) {
    case Filled::Done:
        break;
    case Filled::OwnerLost:
        // Written in place, the picture keeps its owner and group, and its other links.
        steps.removeTemporary();
        return writeInPlace(steps, data);
    case Filled::Failed:
        steps.removeTemporary();
        throw EWriteError(messages::kStreamWriteError);
    }
    PendingFlushes flushes;
    replaceWithTemporary(steps, data, flushes);
}

} // namespace jr::writeback
