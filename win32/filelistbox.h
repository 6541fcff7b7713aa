// The file list: typing selects the first name with the typed prefix.
#pragma once

#include <windows.h>

namespace jr::win {

void makeFileList(HWND list);

} // namespace jr::win
