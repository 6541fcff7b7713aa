// What both shells share that is not a widget: the limit fields' value rule and key filter, the
// lists' prefix search, and the texts of the error display and the start-up error box. Text is
// UTF-16, as both toolkits hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jr::shell {

// The field's text read as a signed 32-bit integer: leading spaces, a sign, then decimal digits
// or a hexadecimal number after "$", "x" or "0x" (at most eight significant digits, taken as a
// 32-bit pattern), nothing after it. Nothing when the text does not read so.
std::optional<int32_t> parseSpinText(std::u16string_view text);

// Whether a limit field takes a typed character: a digit, "+", "-", the decimal separator, or a
// control character other than Enter (carriage return).
bool spinTakesCharacter(char16_t c, std::u16string_view decimalSeparator);

// The text the error display shows: the message, with "." appended after a character whose code
// is greater than that of ".".
std::u16string errorDisplayText(std::u16string message);

// The start-up error box: "Exception <kind> in module <module> at <address>.", then the
// message with the same full-stop rule, each on a line of its own.
std::u16string startupErrorText(std::u16string_view className, std::u16string_view module,
                                uint64_t address, std::u16string_view message);

// Typing in a list searches by prefix: keys less than 500 ms apart extend it, a pause starts
// anew, Backspace takes the last character back.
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

} // namespace jr::shell
