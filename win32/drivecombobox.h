// The drive selector: every drive present of the kinds a user browses, in letter order, each
// with a small picture of its kind and its text in lower case.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace jr::win {

struct Drive {
    wchar_t letter; // lower case
    UINT type;      // the system's drive type
    std::wstring text;
};

std::vector<Drive> listDrives();

void showDrives(HWND selector, const std::vector<Drive>& drives);

// Selects the drive of folder, or none.
void selectDriveOf(HWND selector, const std::vector<Drive>& drives, const std::wstring& folder);

void drawDriveRow(const DRAWITEMSTRUCT& item, const std::vector<Drive>& drives, HFONT font);

} // namespace jr::win
