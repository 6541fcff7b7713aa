// The shells' shared rules, free of any toolkit.
#include "shellrules.h"

#include <cstdio>

namespace jr::shell {

// Turns typed text into limit values, screens typed characters, builds the error texts and keeps
// the list search prefix. The functions hold no state between calls; only PrefixSearch does, and
// it takes the time from its caller. The number reader walks one index forward through spaces,
// sign and hexadecimal mark, then requires digits to the very end.
std::optional<int32_t> parseSpinText(std::u16string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;
    if (hex) {
        uint32_t value = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const char16_t c = text[i];
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                return std::nullopt;
            // Leading zeros are not counted, so "$0000000001" reads as 1, while "$100000000" is
            // refused at its ninth digit, before the shift could push the top bits out.
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        // Negating as unsigned wraps instead of overflowing: "-$1" and "$FFFFFFFF" both end as -1.
        const uint32_t result = negative ? 0u - value : value;
        return static_cast<int32_t>(result);
    }
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // 2147483648 itself must pass here, since "-2147483648" is valid; without the minus the
        // range check below refuses it.
        if (value > int64_t{1} << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

bool spinTakesCharacter(char16_t c, std::u16string_view decimalSeparator) {
    if (c == u'\r' || c == u'\n')
        return false;
    const bool control = c < 0x20 || c == 0x7F;
    return control || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           (decimalSeparator.size() == 1 && c == decimalSeparator[0]);
}

std::u16string errorDisplayText(std::u16string message) {
    if (!message.empty() && message.back() > u'.')
        message += u'.';
    return message;
}

std::u16string startupErrorText(std::u16string_view className, std::u16string_view module,
                                uint64_t address, std::u16string_view message) {
    // Eight digits at least, zero-padded; a full 64-bit address takes sixteen and a terminator,
    // which still fits.
    char hex[20];
    std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(address));
    std::u16string text = u"Exception ";
    text += className;
    text += u" in module ";
    text += module;
    text += u" at ";
    for (const char* p = hex; *p; ++p)
        text += static_cast<char16_t>(*p);
    text += u".\n";
    text += message;
    if (!message.empty() && message.back() != u'.')
        text += u'.';
    text += u'\n';
    return text;
}

bool PrefixSearch::feed(bool backspace, std::u16string_view text, int64_t nowMs) {
    // A negative time means no key has come yet. A key exactly 500 ms after the last already
    // counts as a pause.
    const bool quick = last_ >= 0 && nowMs - last_ < kIntervalMs;
    if (!quick)
        prefix_.clear();
    // After a pause the prefix is already empty here, so Backspace then has nothing to remove.
    if (backspace) {
        if (!prefix_.empty())
            prefix_.pop_back();
    } else {
        prefix_ += text;
    }
    last_ = nowMs;
    return true;
}

} // namespace jr::shell
