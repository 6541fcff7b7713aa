// The limit fields: an edit that takes digits and steps with Up and Down, and two arrow buttons
// at its right that step with a press and repeat while held.
#pragma once

#include "uimodel/layout.h"

#include <cstdint>
#include <utility>

#include <windows.h>

namespace jr::win {

// Makes the edit a limit field with its two arrows on parent; returns the arrows, up first.
std::pair<HWND, HWND> makeLimitField(HWND edit, HWND parent);

// Puts the field at rect, the whole field's place in the parent's pixels: the edit, then the
// arrows of arrowWidth at its right, the upper half and the lower.
void placeLimitField(HWND edit, std::pair<HWND, HWND> arrows, const uimodel::Rect& rect,
                     int arrowWidth);

// The field's value, read from its text.
int32_t limitFieldValue(HWND edit);

// One step of delta from the field's value, its text then selected.
void stepLimitField(HWND edit, int delta);

} // namespace jr::win
