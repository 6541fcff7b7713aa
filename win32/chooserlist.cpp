// The chooser's lists' input.
#include "chooserlist.h"

#include "application.h"
#include "window.h"

#include <algorithm>

#include <commctrl.h>
#include <windowsx.h>

namespace jr::win {

namespace {

uimodel::ListView viewOf(HWND list) {
    RECT client;
    ::GetClientRect(list, &client);
    return {static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)), pageRows(list),
            static_cast<int>(client.bottom - client.top)};
}

uimodel::ListEvent pointerEvent(uimodel::ListEvent::Kind kind, HWND list, WPARAM wp, LPARAM lp) {
    uimodel::ListEvent e;
    e.kind = kind;
    e.held = modifiersNow();
    e.held.ctrl = (wp & MK_CONTROL) != 0;
    e.held.shift = (wp & MK_SHIFT) != 0;
    RECT client;
    ::GetClientRect(list, &client);
    e.y = GET_Y_LPARAM(lp);
    // The row at the pointer's height, wherever it is across.
    const int x =
        std::clamp<int>(GET_X_LPARAM(lp), client.left, std::max(client.left, client.right - 1));
    e.row = rowAt(list, MAKELPARAM(x, e.y));
    return e;
}

class ListInput final : public ControlHook {
  public:
    ListInput(ChooserWindow& window, uimodel::ListId id) : window_(window), id_(id) {}

  private:
    // Gives the event to the chooser and draws what it changed. An error opening a folder is
    // shown, and the input counts as taken.
    uimodel::ListChange forward(uimodel::ListEvent event) {
        const HWND list = hwnd();
        event.list = id_;
        event.view = viewOf(list);
        uimodel::ListChange change;
        change.taken = true;
        guarded([&] {
            change = window_.input(event);
            if (change.top >= 0)
                ::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(change.top), 0);
        });
        return change;
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override {
        const HWND w = hwnd();
        using Kind = uimodel::ListEvent::Kind;
        switch (msg) {
        case WM_GETDLGCODE:
            if (lp && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN && uimodel::takesEnter(id_))
                return DLGC_WANTMESSAGE;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            ::SetFocus(w);
            if (forward(pointerEvent(msg == WM_LBUTTONDOWN ? Kind::Press : Kind::DoubleClick, w, wp,
                                     lp))
                    .drags)
                ::SetCapture(w);
            return 0;
        case WM_MOUSEMOVE:
            if ((wp & MK_LBUTTON) && ::GetCapture() == w) {
                forward(pointerEvent(Kind::Move, w, wp, lp));
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (::GetCapture() == w)
                ::ReleaseCapture(); // and the capture's change releases
            forward(pointerEvent(Kind::Release, w, wp, lp));
            return 0;
        case WM_CAPTURECHANGED:
            forward(pointerEvent(Kind::Release, w, 0, 0));
            return 0;
        case WM_KEYDOWN: {
            uimodel::ListEvent e;
            e.kind = Kind::Key;
            e.key = keyOf(wp);
            e.held = modifiersNow();
            if (forward(e).taken)
                return 0;
            break;
        }
        case WM_CHAR: { // the list's own search would change it behind the chooser's back
            uimodel::ListEvent e;
            e.kind = Kind::Text;
            e.text = std::u16string(1, static_cast<char16_t>(wp));
            e.held = modifiersNow();
            e.nowMs = static_cast<int64_t>(::GetTickCount64());
            forward(e);
            return 0;
        }
        default:
            break;
        }
        return byDefault(msg, wp, lp);
    }
    void destroyed() override { delete this; }

    ChooserWindow& window_;
    const uimodel::ListId id_;
};

} // namespace

void makeChooserList(HWND list, ChooserWindow& window, uimodel::ListId id) {
    auto* input = new ListInput(window, id);
    if (!input->hook(list))
        delete input;
}

} // namespace jr::win
