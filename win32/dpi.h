// Screens of any scale: layout pixels are pixels of a 96-DPI screen, and a window on a screen of
// another DPI scales them by DPI/96 with the system's rounding.
#pragma once

#include "uimodel/layout.h"

#include <windows.h>

namespace jr::win {

inline constexpr int kLayoutDpi = 96;

inline int scaled(int pixels, int dpi) {
    return ::MulDiv(pixels, dpi, kLayoutDpi);
}
uimodel::Rect scaled(const uimodel::Rect& r, int dpi);

// The DPI a window is drawn at: its monitor's where the system says so per window, else the
// system's.
int dpiOf(HWND window);
// The system's DPI, for what has no window yet.
int systemDpi();

// The frame around a client area at a DPI.
RECT frameFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);

// Sizes window so that its client area is width x height, whatever its frame is now.
void fitClientArea(HWND window, int width, int height);

// The system's message font at a DPI; the caller deletes it.
HFONT messageFontFor(int dpi);
// The window's font, MS Sans Serif 8 pt, at a DPI; the caller deletes it.
HFONT windowFontFor(int dpi);

// The work area of the monitor owner is on: the primary monitor's without an owner.
RECT workAreaOf(HWND owner);
// Where a window of width x height goes to be centred on the work area of owner's monitor.
POINT centredOn(HWND owner, int width, int height);

} // namespace jr::win
