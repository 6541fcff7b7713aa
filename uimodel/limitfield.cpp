// The limit fields' rules.
#include "uimodel/limitfield.h"

namespace jr::uimodel {

// Reads a limit field's text in one pass, with i moving over spaces, sign and prefix before the
// digits; limitFieldValue turns a failed read into 0. Typing and stepping have their own rules
// below and do not call the parser.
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
        // Needs a second character, so a plain "0" stays decimal.
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Stops empty text, a lone sign or a bare prefix such as "$".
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
            // Leading zeros do not count, so "$00000000FF" still reads as 255.
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        // Unsigned negation wraps: "-$1" becomes 0xFFFFFFFF, which is -1, as is "$FFFFFFFF".
        const uint32_t result = negative ? 0u - value : value;
        return static_cast<int32_t>(result);
    }
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Lets 2147483648 through, since "-2147483648" is valid, and stops longer input before the
        // 64-bit sum can overflow.
        if (value > int64_t{1} << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Without a minus, 2147483648 is refused here.
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

bool spinTakesCharacter(char16_t c, std::u16string_view decimalSeparator) {
    // Must precede the control test, which would accept both characters.
    if (c == u'\r' || c == u'\n')
        return false;
    const bool control = c < 0x20 || c == 0x7F;
    return control || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           (decimalSeparator.size() == 1 && c == decimalSeparator[0]);
}

int32_t limitFieldValue(std::u16string_view text) {
    return parseSpinText(text).value_or(0);
}

int32_t stepValue(int32_t value, int32_t delta) {
    // Adding as unsigned avoids signed overflow: 2147483647 plus 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

} // namespace jr::uimodel
