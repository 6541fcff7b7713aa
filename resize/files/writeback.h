// The write-back's order, the same on every platform: each platform's file supplies the steps
// (writeback_posix.cpp, writeback_win.cpp), and the order in which they are taken, with every
// way out, is written here once. A fix to one platform's step shows where the other's is.
#pragma once

#include "base/bytes.h"
#include "base/errors.h"
#include "base/messages.h"

#include <string>

namespace jr::writeback {

enum class Filled { Done, OwnerLost, Failed };

// Steps is made for one write-back and supplies:
//   Steps(path)          the file the path leads to (a link's target), refused with
//                        EFCreateError when it may not be written; exists() says whether it is
//   createTemporary()    a hidden temporary file beside it; false with the error kept
//   fill(data)           every byte written and flushed, the old file's mode, owner and
//                        attributes given, the file closed: Done, OwnerLost when the owner
//                        cannot be given back, or Failed
//   removeTemporary()
//   replace()            renamed over the picture and the rename made durable; false with the
//                        error kept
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

// The new content through a temporary file renamed over the picture; where no temporary file
// can be made there, or renamed over it, or given the old owner, in place.
template <class Steps> void writeBack(const std::string& path, const Bytes& data) {
    Steps steps(path);
    if (!steps.createTemporary()) {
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
    if (!steps.replace()) {
        steps.removeTemporary();
        if (steps.exists() && steps.inPlaceAfterRename())
            return writeInPlace(steps, data);
        steps.raiseCreateError();
    }
}

} // namespace jr::writeback
