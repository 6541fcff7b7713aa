// The limit fields' edit and arrow buttons.
#include "spinedit.h"

#include "application.h"

#include "uimodel/limitfield.h"

#include <string>

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>

namespace jr::win {

namespace {

// Turns a plain edit control into a number field with an up and a down arrow. A subclass procedure
// on the edit filters typed characters and handles the Up and Down keys, while the arrows' own
// window class turns mouse and timer messages into steps. Both paths meet in stepLimitField, which
// reads the text, computes the next value and writes it back, so the edit's text is the only store
// of the value. Each arrow window carries a heap-allocated ArrowState, which it deletes when it is
// destroyed.
constexpr wchar_t kArrowClass[] = L"TSpinButton";

std::wstring fieldText(HWND w) {
    // One extra place for the terminator that GetWindowTextW writes; the second resize trims to
    // the count copied. For "12" the buffer is 3 long and ends up 2.
    std::wstring s(static_cast<std::size_t>(::GetWindowTextLengthW(w)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(::GetWindowTextW(w, s.data(), static_cast<int>(s.size()))));
    return s;
}

struct ArrowState {
    HWND edit;
    // 1 for the up arrow, -1 for the down one; the painting picks its picture by the sign.
    int delta;
    bool pressed = false;
};

// Both the pointer and the rectangle are in screen coordinates. The test is needed because a
// captured mouse still reports to the arrow after leaving it.
bool pointerOver(HWND w) {
    POINT p;
    ::GetCursorPos(&p);
    RECT r;
    ::GetWindowRect(w, &r);
    return ::PtInRect(&r, p) != 0;
}

// The limit field's edit: the key filter, and Up and Down step.
LRESULT CALLBACK spinEditProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    // Enter comes to the field, which refuses it with the beep as it refuses other keys.
    if (msg == WM_GETDLGCODE && lp) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN)
            return ::DefSubclassProc(w, msg, wp, lp) | DLGC_WANTMESSAGE;
    }
    // The key's WM_CHAR is queued separately, so the beep still comes from the character filter
    // below.
    if (msg == WM_KEYDOWN && wp == VK_RETURN)
        return 0;
    if (msg == WM_CHAR) {
        // The point stays as the separator if the locale can't be read.
        wchar_t separator[8] = L".";
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
        const std::wstring sep = separator;
        if (!uimodel::spinTakesCharacter(static_cast<char16_t>(wp),
                                         std::u16string(sep.begin(), sep.end()))) {
            ::MessageBeep(MB_OK);
            return 0;
        }
    }
    if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN)) {
        stepLimitField(w, wp == VK_UP ? 1 : -1);
        // Not passed on, or the edit would also move its caret for the key.
        return 0;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

// An arrow button of a limit field: a step 400 ms after the press, then every 100 ms while the
// pointer stays on it, and one more at a release over it.
LRESULT CALLBACK arrowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_NCCREATE has stored it, so the cases below check it.
    auto* state = reinterpret_cast<ArrowState*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(
            w, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        break;
    case WM_LBUTTONDOWN:
        if (state) {
            if (::GetFocus() != state->edit) {
                ::SetFocus(state->edit);
                ::SendMessageW(state->edit, EM_SETSEL, 0, -1);
            }
            // Nothing steps yet. The capture makes sure the release is reported here even when the
            // pointer has left the arrow.
            state->pressed = true;
            ::SetCapture(w);
            ::SetTimer(w, 1, uimodel::kRepeatDelayMs, nullptr);
            ::InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_TIMER:
        // Setting timer 1 again replaces it, so the first tick swaps the long delay for the short
        // interval. A hold of 650 ms over the arrow steps at about 400, 500 and 600 ms and once
        // more at the release, four steps in all.
        if (state && state->pressed) {
            ::SetTimer(w, 1, uimodel::kRepeatIntervalMs, nullptr);
            if (pointerOver(w))
                guarded([&] { stepLimitField(state->edit, state->delta); });
        }
        return 0;
    case WM_LBUTTONUP:
        if (state && state->pressed) {
            // Cleared first, because a WM_TIMER already queued can still arrive after KillTimer;
            // it then does nothing.
            state->pressed = false;
            ::KillTimer(w, 1);
            ::ReleaseCapture();
            ::InvalidateRect(w, nullptr, FALSE);
            if (pointerOver(w))
                guarded([&] { stepLimitField(state->edit, state->delta); });
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Called even without a state, since only BeginPaint validates the area and stops WM_PAINT
        // from coming again.
        HDC dc = ::BeginPaint(w, &ps);
        RECT r;
        ::GetClientRect(w, &r);
        // In the system's visual style where one is active, else the classic arrow.
        if (state) {
            if (HTHEME theme = ::OpenThemeData(w, L"SPIN")) {
                const bool up = state->delta > 0;
                const int part = up ? SPNP_UP : SPNP_DOWN;
                const int look = up ? int{state->pressed ? UPS_PRESSED : UPS_NORMAL}
                                    : int{state->pressed ? DNS_PRESSED : DNS_NORMAL};
                ::DrawThemeBackground(theme, dc, part, look, &r, nullptr);
                ::CloseThemeData(theme);
            } else {
                ::DrawFrameControl(dc, &r, DFC_SCROLL,
                                   (state->delta > 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) |
                                       (state->pressed ? DFCS_PUSHED : 0));
            }
        }
        ::EndPaint(w, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        delete state;
        ::SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        break;
    }
    return ::DefWindowProcW(w, msg, wp, lp);
}

void registerArrowClass() {
    static const bool registered = [] {
        WNDCLASSW arrow{};
        arrow.lpfnWndProc = arrowProc;
        arrow.hInstance = ::GetModuleHandleW(nullptr);
        arrow.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        arrow.lpszClassName = kArrowClass;
        return ::RegisterClassW(&arrow) != 0;
    }();
    (void)registered;
}

} // namespace

std::pair<HWND, HWND> makeLimitField(HWND edit, HWND parent) {
    registerArrowClass();
    ::SetWindowSubclass(edit, spinEditProc, 1, 0);
    ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0); // no length limit: as much as an edit holds
    HWND arrows[2] = {};
    for (int delta : {1, -1}) {
        auto* state = new ArrowState{edit, delta};
        // Up goes to index 0, matching placeLimitField, which puts the first arrow in the upper
        // half.
        arrows[delta > 0 ? 0 : 1] =
            ::CreateWindowExW(0, kArrowClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                              nullptr, ::GetModuleHandleW(nullptr), state);
    }
    return {arrows[0], arrows[1]};
}

void placeLimitField(HWND edit, std::pair<HWND, HWND> arrows, const uimodel::Rect& r,
                     int arrowWidth) {
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(edit, nullptr, r.left, r.top, r.width - arrowWidth, r.height, flags);
    // With left 10, width 60 and arrows of 16, the edit is 44 wide and the arrows start at 54. A
    // height of 21 gives two halves of 10.
    const int half = r.height / 2, right = r.left + r.width - arrowWidth;
    ::SetWindowPos(arrows.first, nullptr, right, r.top, arrowWidth, half, flags);
    ::SetWindowPos(arrows.second, nullptr, right, r.top + half, arrowWidth, half, flags);
}

int32_t limitFieldValue(HWND edit) {
    const std::wstring text = fieldText(edit);
    // wchar_t is 16 bits wide on Windows, so the units carry over one for one.
    return uimodel::limitFieldValue(std::u16string(text.begin(), text.end()));
}

// Starts from whatever the text says now, typed or stepped. Selecting it all lets the next typed
// character replace the number.
void stepLimitField(HWND edit, int delta) {
    ::SetWindowTextW(edit,
                     std::to_wstring(uimodel::stepValue(limitFieldValue(edit), delta)).c_str());
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
}

} // namespace jr::win
