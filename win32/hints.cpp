// The window's hints.
#include "hints.h"

#include "application.h"
#include "dpi.h"

#include "uimodel/layout.h"

#include <commctrl.h>

namespace jr::win {

HWND makeHints(HWND window, const std::vector<std::pair<HWND, const char16_t*>>& hinted) {
    // Owned by window, so the system destroys the tooltip control along with it.
    const HWND tips =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                          nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(tips, TTM_SETDELAYTIME, TTDT_INITIAL, uimodel::kHintWakeMs);
    ::SendMessageW(tips, TTM_SETDELAYTIME, TTDT_RESHOW, uimodel::kHintWakeMs);
    ::SendMessageW(tips, TTM_SETDELAYTIME, TTDT_AUTOPOP, uimodel::kHintShowMs);
    for (const auto& [control, text] : hinted) {
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        // With TTF_IDISHWND, uId is a control's handle and the hint covers that whole control, so
        // no rectangle has to follow a new layout; TTF_SUBCLASS lets the tooltip see the control's
        // mouse messages without the message loop relaying them.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = window;
        info.uId = reinterpret_cast<UINT_PTR>(control);
        // The field is non-const because other messages write through it; adding a tool only reads
        // the text.
        info.lpszText = const_cast<wchar_t*>(wide(text));
        ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    return tips;
}

// The width is in pixels, so layOut calls this again after each DPI change; setting one also lets
// long hints wrap onto several lines.
void fitHints(HWND tips, int dpi) {
    ::SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, scaled(uimodel::kHintWidth, dpi));
}

} // namespace jr::win
