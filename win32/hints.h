// The window's hints: one tooltip control for every hinted control, with the hints' timing.
#pragma once

#include <utility>
#include <vector>

#include <windows.h>

namespace jr::win {

// The hints of the window's controls, each control with its text; returns the tooltip control.
HWND makeHints(HWND window, const std::vector<std::pair<HWND, const char16_t*>>& hinted);

// The hints' lines at the window's DPI.
void fitHints(HWND tips, int dpi);

} // namespace jr::win
