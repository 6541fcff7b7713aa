// What the chooser's lists ask of the window that owns the chooser, and how they turn the
// system's keys into the chooser's.
#pragma once

#include "uimodel/chooser.h"

#include <optional>
#include <string>

#include <windows.h>

namespace jr::win {

using WinChooser = uimodel::Chooser<std::wstring>;

using uimodel::ChooserChange;
using ChooserWindow = uimodel::ChooserWindow<WinChooser>;

inline bool held(int key) {
    return (::GetKeyState(key) & 0x8000) != 0;
}

inline uimodel::Modifiers modifiersNow() {
    return {held(VK_CONTROL), held(VK_SHIFT)};
}

// A key that moves in a list, or acts on its selection (with Ctrl: Space, A).
inline std::optional<uimodel::ListKey> listKeyOf(WPARAM key) {
    using uimodel::ListKey;
    switch (key) {
    case VK_UP:
        return ListKey::Up;
    case VK_DOWN:
        return ListKey::Down;
    case VK_PRIOR:
        return ListKey::PageUp;
    case VK_NEXT:
        return ListKey::PageDown;
    case VK_HOME:
        return ListKey::Home;
    case VK_END:
        return ListKey::End;
    case VK_SPACE:
        if (held(VK_CONTROL))
            return ListKey::Space;
        break;
    case 'A':
        if (held(VK_CONTROL))
            return ListKey::SelectAll;
        break;
    default:
        break;
    }
    return std::nullopt;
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
