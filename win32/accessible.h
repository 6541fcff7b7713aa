// Names a screen reader says: a control answers the accessibility query with the system's own
// object for it, but with the name and description given here.
#pragma once

#include <windows.h>

namespace jr::win {

// From now on the control's accessible name is name and its description description (null for
// none); both must outlive the control. A list that takes several rows says so in its state
// whether or not the system's object does.
void nameForAccessibility(HWND control, const wchar_t* name, const wchar_t* description);

// The top-level window's own object (its frame, not its client area) is a window named caption,
// where the system's object does not say so itself; caption must outlive the window.
void frameForAccessibility(HWND window, const wchar_t* caption);

} // namespace jr::win
