// Names a screen reader says: a control answers the accessibility query with the system's own
// object for it, but with the name and description given here.
#pragma once

#include <windows.h>

namespace jr::win {

// From now on the control's accessible name is name and its description description (null for
// none); both must outlive the control.
void nameForAccessibility(HWND control, const wchar_t* name, const wchar_t* description);

} // namespace jr::win
