// Reading folders as the chooser's lists show them, with the system's names and comparisons.
#pragma once

#include "uimodel/chooser.h"

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace jr::win {

// How a compares with b, letter case ignored as the system compares names: below, at or
// above zero.
int compareIgnoringCase(const std::wstring& a, const std::wstring& b);

// Whether name starts with prefix, letter case ignored as the system compares names.
bool startsIgnoringCase(const wchar_t* name, std::size_t length, std::u16string_view prefix);

// The subfolders and, when asked, the files of folder, hidden and system ones left out, in the
// order the folder gives them (the chooser picks the pictures and orders them); raises
// EInOutError with the system's code when the folder cannot be read.
void readFolder(const std::wstring& folder, bool withFiles, std::vector<std::wstring>& folders,
                std::vector<std::wstring>& files);

// The full form of a path: "C:\" at a root, no trailing separator below it, the drive letter
// upper case as the system gives it at start-up.
std::wstring fullPath(const std::wstring& path);

// The chooser model's platform side on Windows.
const uimodel::FolderSystem<std::wstring>& windowsFolders();

} // namespace jr::win
