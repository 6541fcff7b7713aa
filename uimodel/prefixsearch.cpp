// The lists' prefix search.
#include "uimodel/prefixsearch.h"

namespace jr::uimodel {

bool PrefixSearch::feed(bool backspace, std::u16string_view text, int64_t nowMs) {
    const std::u16string before = prefix_;
    const bool quick = last_ >= 0 && nowMs - last_ < kIntervalMs;
    if (!quick)
        prefix_.clear();
    if (backspace) {
        if (!prefix_.empty())
            prefix_.pop_back();
    } else {
        prefix_ += text;
    }
    last_ = nowMs;
    // A pause followed by a Backspace empties a prefix, which is a change too.
    return prefix_ != before || (!backspace && !text.empty());
}

} // namespace jr::uimodel
