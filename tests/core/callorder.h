// Checks on the order of the file calls a write-back made, as a failure shim traced them: the new
// bytes must be on the disk before they take the picture's place.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace jrtest {

// The platform's names of the traced calls; folderFlush is empty where folders are not flushed.
struct CallNames {
    std::string open, write, flush, rename, truncate, reserve, folderFlush;
};

// refused: the call whose failure sent the write in place, its nth of that kind, or empty for
// the rename path. shorter: the new content is shorter than the old, so the file must be cut.
inline void expectFlushedBeforeReplaced(const std::vector<std::string>& calls, const CallNames& n,
                                        const std::string& refused, int nth, bool shorter) {
    std::string sequence;
    for (const auto& c : calls)
        sequence += c + " ";
    SCOPED_TRACE("calls: " + sequence);
    const auto npos = std::string::npos;
    auto firstAfter = [&](const std::string& kind, std::size_t from) {
        for (std::size_t i = from == npos ? 0 : from + 1; i < calls.size(); ++i)
            if (calls[i] == kind)
                return i;
        return npos;
    };
    auto lastBefore = [&](const std::string& kind, std::size_t end) {
        std::size_t found = npos;
        for (std::size_t i = 0; i < std::min(end, calls.size()); ++i)
            if (calls[i] == kind)
                found = i;
        return found;
    };
    if (refused.empty()) {
        const std::size_t rename = firstAfter(n.rename, npos);
        ASSERT_NE(rename, npos) << "no rename";
        const std::size_t lastWrite = lastBefore(n.write, rename);
        ASSERT_NE(lastWrite, npos) << "no write before the rename";
        EXPECT_LT(firstAfter(n.flush, lastWrite), rename) << "temporary file flushed first";
        if (!n.folderFlush.empty()) {
            EXPECT_NE(firstAfter(n.folderFlush, rename), npos) << "folder flushed after the rename";
        }
        EXPECT_EQ(firstAfter(n.write, rename), npos) << "nothing written after the rename";
        return;
    }
    std::size_t start = npos;
    for (int i = 0; i < nth; ++i)
        start = firstAfter(refused, start);
    ASSERT_NE(start, npos) << "the refused call was not made";
    const std::size_t open = firstAfter(n.open, start);
    const std::size_t firstWrite = firstAfter(n.write, start);
    ASSERT_NE(open, npos) << "the picture is not opened for the write in place";
    ASSERT_NE(firstWrite, npos) << "nothing written in place";
    EXPECT_LT(firstAfter(n.reserve, open), firstWrite)
        << "the length is reserved before the first write";
    const std::size_t lastWrite = lastBefore(n.write, calls.size());
    std::size_t cut = lastBefore(n.truncate, calls.size());
    if (cut != npos && cut < start)
        cut = npos; // the temporary file's, before the rename was refused
    if (shorter) {
        EXPECT_NE(cut, npos) << "a shorter picture is cut to its length";
        EXPECT_GT(cut, lastWrite);
    }
    const std::size_t flush =
        firstAfter(n.flush, cut == npos ? lastWrite : std::max(lastWrite, cut));
    EXPECT_NE(flush, npos) << "flushed after the last write and cut";
    EXPECT_EQ(firstAfter(n.write, flush), npos) << "nothing written after the flush";
}

} // namespace jrtest
