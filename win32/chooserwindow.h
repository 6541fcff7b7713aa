// What the chooser's lists ask of the window that owns the chooser, and how they turn the
// system's keys into the chooser's.
#pragma once

#include "uimodel/chooser.h"

#include <string>

#include <windows.h>

namespace jr::win {

using WinChooser = uimodel::Chooser<std::wstring>;

using uimodel::ChooserChange;
using ChooserWindow = uimodel::ChooserWindow<WinChooser>;

inline bool held(int key) {
    return (::GetKeyState(key) & 0x8000) != 0;
}

// Windows reports AltGr as Ctrl with Alt.
inline uimodel::Modifiers modifiersNow() {
    const bool ctrl = held(VK_CONTROL), alt = held(VK_MENU);
    return {ctrl, held(VK_SHIFT), alt, ctrl && alt};
}

// A key of the system's as the chooser's lists receive it.
inline uimodel::Key keyOf(WPARAM key) {
    using uimodel::Key;
    switch (key) {
    case VK_UP:
        return Key::Up;
    case VK_DOWN:
        return Key::Down;
    case VK_PRIOR:
        return Key::PageUp;
    case VK_NEXT:
        return Key::PageDown;
    case VK_HOME:
        return Key::Home;
    case VK_END:
        return Key::End;
    case VK_SPACE:
        return Key::Space;
    case 'A':
        return Key::A;
    case VK_RETURN:
        return Key::Enter;
    default:
        return Key::Other;
    }
}

// The row under a point of a list's client area, or -1 below its last row.
inline int rowAt(HWND list, LPARAM point) {
    const LRESULT hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, point);
    return HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit));
}

// The rows a list shows at once.
inline int pageRows(HWND list) {
    RECT r;
    ::GetClientRect(list, &r);
    const int height = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    return height > 0 ? std::max<int>((r.bottom - r.top) / height, 1) : 1;
}

} // namespace jr::win
