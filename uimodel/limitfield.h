// The limit fields' rules: how the text reads as a value, which typed characters a field takes,
// and a step of the arrows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jr::uimodel {

// The field's text read as a signed 32-bit integer: leading spaces, a sign, then decimal digits
// or a hexadecimal number after "$", "x" or "0x" (at most eight significant digits, taken as a
// 32-bit pattern), nothing after it. Nothing when the text does not read so.
std::optional<int32_t> parseSpinText(std::u16string_view text);

// The field's value: its text read so, or 0 (its lower bound) when the text does not read.
int32_t limitFieldValue(std::u16string_view text);

// Whether a limit field takes a typed character: a digit, "+", "-", the decimal separator, or a
// control character other than Enter (carriage return).
bool spinTakesCharacter(char16_t c, std::u16string_view decimalSeparator);

// The value one step of delta from value: no bounds, a step past the 32-bit range wraps.
int32_t stepValue(int32_t value, int32_t delta);

} // namespace jr::uimodel
