// The window's texts as the system takes them: the window model's UTF-16, and the core's UTF-8.
#pragma once

#include "base/winpath.h"

#include <string>

namespace jr::win {

inline const wchar_t* wide(const char16_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
    return reinterpret_cast<const wchar_t*>(text);
}

inline std::wstring toWide(const std::string& utf8) {
    return widen(utf8);
}
inline std::string toUtf8(const std::wstring& wide) {
    return narrow(wide);
}

} // namespace jr::win
