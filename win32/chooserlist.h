// What the chooser's two lists share: each turns the system's clicks and keys into the
// chooser's list events, and draws what the change names, its top row where the change puts it.
#pragma once

#include "chooserwindow.h"

#include <windows.h>

namespace jr::win {

void makeChooserList(HWND list, ChooserWindow& window, uimodel::ListId id);

} // namespace jr::win
