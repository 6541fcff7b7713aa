// The folder list: the chooser's folder rows, each with its picture and name moved in by its
// depth, the highlighted one as the chooser holds it. Clicks and keys go to the chooser; Enter
// and a double click open the highlighted row.
#pragma once

#include "chooserwindow.h"

#include <windows.h>

namespace jr::win {

// Shows the chooser's rows, or its highlight alone.
void drawFolderRows(HWND list, const WinChooser& chooser);
void drawFolderHighlight(HWND list, const WinChooser& chooser);

// A row at the window's DPI.
void drawFolderRow(const DRAWITEMSTRUCT& item, const WinChooser& chooser, HFONT font, int dpi);

} // namespace jr::win
