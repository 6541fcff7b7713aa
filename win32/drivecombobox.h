// The drive selector: every drive present of the kinds a user browses, in letter order, each
// with a small picture of its kind and its text in lower case; what it shows is the chooser's.
#pragma once

#include "chooserwindow.h"

#include <string>
#include <vector>

#include <windows.h>

namespace jr::win {

// The drives as the chooser holds them: the root ("C:\"), the text, the kind.
std::vector<uimodel::VolumeRow<std::wstring>> listDrives();

// Shows the chooser's volumes, or the lists' volume alone.
void drawDrives(HWND selector, const WinChooser& chooser);
void drawDrive(HWND selector, const WinChooser& chooser);

void drawDriveRow(const DRAWITEMSTRUCT& item, const WinChooser& chooser, HFONT font, int dpi);

} // namespace jr::win
