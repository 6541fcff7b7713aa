// The limit fields: an edit that takes digits and steps with Up and Down, and two arrow buttons
// at its right that step with a press and repeat while held.
#pragma once

#include "layout.h"

#include <cstdint>
#include <utility>

#include <windows.h>

namespace jr::win {

// Makes the edit a limit field and puts its two arrows at the right of rect (the whole
// field's place) on parent; returns the arrows, up first.
std::pair<HWND, HWND> makeLimitField(HWND edit, HWND parent, const uimodel::Rect& rect);

// The field's value, read from its text.
int32_t limitFieldValue(HWND edit);

// One step of delta from the field's value, its text then selected.
void stepLimitField(HWND edit, int delta);

} // namespace jr::win
