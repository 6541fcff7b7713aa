// The file list: the chooser's "*.jpg" names in its one order, with its selection and focus.
// Clicks, drags and keys go to the chooser, which holds the selection; the list draws it.
#pragma once

#include "chooserwindow.h"

#include <windows.h>

namespace jr::win {

// Shows the chooser's names, or its selection and focus alone.
void drawFileNames(HWND list, const WinChooser& chooser);
void drawFileSelection(HWND list, const WinChooser& chooser);

} // namespace jr::win
