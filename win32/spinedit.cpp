// The limit fields' edit and arrow buttons.
#include "spinedit.h"

#include "application.h"
#include "window.h"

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
class LimitEdit final : public ControlHook {
  public:
    // The edit owns its hook from now on.
    static void attach(HWND edit) {
        auto* hooked = new LimitEdit;
        if (!hooked->hook(edit))
            delete hooked;
    }

  private:
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override {
        // Enter comes to the field, which refuses it with the beep as it refuses other keys.
        if (msg == WM_GETDLGCODE && lp) {
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN)
                return byDefault(msg, wp, lp) | DLGC_WANTMESSAGE;
        }
        if (msg == WM_KEYDOWN && wp == VK_RETURN)
            return 0;
        if (msg == WM_CHAR) {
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
            stepLimitField(hwnd(), wp == VK_UP ? 1 : -1);
            return 0;
        }
        return byDefault(msg, wp, lp);
    }
    void destroyed() override { delete this; }
};

// An arrow button of a limit field: a step 400 ms after the press, then every 100 ms while the
// pointer stays on it, and one more at a release over it.
class ArrowButton final : public Window {
  public:
    ArrowButton(HWND edit, int delta) : edit_(edit), delta_(delta) {}
    // The button of the field, made as a child of parent; null where the system gives none.
    static HWND make(HWND edit, int delta, HWND parent) {
        auto* arrow = new ArrowButton(edit, delta);
        if (arrow->create({kArrowClass, nullptr, false}, 0, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0,
                          0, parent))
            return arrow->hwnd(); // the window owns it from now on
        delete arrow;
        return nullptr;
    }

  private:
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override {
        const HWND w = hwnd();
        switch (msg) {
        case WM_LBUTTONDOWN:
            if (::GetFocus() != edit_) {
                ::SetFocus(edit_);
                ::SendMessageW(edit_, EM_SETSEL, 0, -1);
            }
            pressed_ = true;
            ::SetCapture(w);
            ::SetTimer(w, 1, uimodel::kRepeatDelayMs, nullptr);
            ::InvalidateRect(w, nullptr, FALSE);
            return 0;
        case WM_TIMER:
            if (pressed_) {
                ::SetTimer(w, 1, uimodel::kRepeatIntervalMs, nullptr);
                if (pointerOver(w))
                    guarded([&] { stepLimitField(edit_, delta_); });
            }
            return 0;
        case WM_LBUTTONUP:
            if (pressed_) {
                pressed_ = false;
                ::KillTimer(w, 1);
                ::ReleaseCapture();
                ::InvalidateRect(w, nullptr, FALSE);
                if (pointerOver(w))
                    guarded([&] { stepLimitField(edit_, delta_); });
            }
            return 0;
        case WM_PAINT:
            paint();
            return 0;
        case WM_SETFOCUS: // as a spin control's arrow: the focus goes on to the field
            ::SetFocus(edit_);
            return 0;
        default:
            return byDefault(msg, wp, lp);
        }
    }
    void destroyed() override { delete this; }

    // In the system's visual style where one is active, else the classic arrow.
    void paint() {
        const HWND w = hwnd();
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(w, &ps);
        RECT r;
        ::GetClientRect(w, &r);
        if (HTHEME theme = ::OpenThemeData(w, L"SPIN")) {
            const bool up = delta_ > 0;
            const int part = up ? SPNP_UP : SPNP_DOWN;
            const int look = up ? int{pressed_ ? UPS_PRESSED : UPS_NORMAL}
                                : int{pressed_ ? DNS_PRESSED : DNS_NORMAL};
            ::DrawThemeBackground(theme, dc, part, look, &r, nullptr);
            ::CloseThemeData(theme);
        } else {
            ::DrawFrameControl(dc, &r, DFC_SCROLL,
                               (delta_ > 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) |
                                   (pressed_ ? DFCS_PUSHED : 0));
        }
        ::EndPaint(w, &ps);
    }

    const HWND edit_;
    const int delta_;
    bool pressed_ = false;
};

} // namespace

std::pair<HWND, HWND> makeLimitField(HWND edit, HWND parent) {
    LimitEdit::attach(edit);
    ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0); // no length limit: as much as an edit holds
    return {ArrowButton::make(edit, 1, parent), ArrowButton::make(edit, -1, parent)};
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
