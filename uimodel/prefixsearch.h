// Typing in a list searches by prefix: keys less than 500 ms apart extend it, a pause starts
// anew, Backspace takes the last character back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jr::uimodel {

class PrefixSearch {
  public:
    static constexpr int64_t kIntervalMs = 500;

    // A typed printable text, or a Backspace (text ignored), at the given time. Returns true
    // when the prefix changed; prefix() then holds the new one.
    bool feed(bool backspace, std::u16string_view text, int64_t nowMs);
    const std::u16string& prefix() const { return prefix_; }

  private:
    std::u16string prefix_;
    int64_t last_ = -1;
};

// The first of count rows whose name starts with prefix, by the platform's comparison; -1 when
// none does.
template <class StartsWith>
int firstRowWithPrefix(int count, std::u16string_view prefix, StartsWith startsWith) {
    for (int i = 0; i < count; ++i)
        if (startsWith(i, prefix))
            return i;
    return -1;
}

} // namespace jr::uimodel
