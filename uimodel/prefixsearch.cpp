// The lists' prefix search.
#include "uimodel/prefixsearch.h"

namespace jr::uimodel {

bool PrefixSearch::feed(bool backspace, std::u16string_view text, int64_t nowMs) {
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
    return true;
}

} // namespace jr::uimodel
