// The message dialog as the platform draws it, answering keys as its own boxes do.
#include "msgbox.h"

#include "dpi.h"
#include "newercall.h"
#include "text.h"
#include "window.h"

#include "uimodel/layout.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace jr::win {

namespace {

constexpr uimodel::BoxPlaces kPlaces = uimodel::kWindowsBoxPlaces;

// What a box is made of; its font and icon at the owner's DPI go with it.
struct BoxLayout {
    std::wstring text;
    MsgKind kind;
    uimodel::BoxPolicy policy;
    int dpi;
    HFONT font = nullptr;
    HICON icon = nullptr;
    ~BoxLayout() { release(); }
    void release() {
        if (font)
            ::DeleteObject(font);
        if (icon)
            ::DestroyIcon(icon);
        font = nullptr;
        icon = nullptr;
    }
};

// The system's icon of a box kind at a size, drawn for that size where the system can.
HICON boxIcon(MsgKind kind, int size) {
    const LPCWSTR name = kind == MsgKind::Confirmation  ? IDI_QUESTION
                         : kind == MsgKind::Information ? IDI_INFORMATION
                                                        : IDI_ERROR;
    // Common Controls 6 has it; the library the program is linked with does not name it.
    using ScaleDown = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
    static const auto scaleDown = newerCall<ScaleDown>(L"comctl32.dll", "LoadIconWithScaleDown");
    HICON icon = nullptr;
    if (scaleDown && SUCCEEDED(scaleDown(nullptr, name, size, size, &icon)) && icon)
        return icon;
    return ::CopyIcon(::LoadIconW(nullptr, name));
}

// Shift, Ctrl or Alt held now.
bool modifierHeld() {
    return ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 ||
           ::GetKeyState(VK_MENU) < 0;
}

// A button of the box answers the access keys of every button, with Alt or without, as the
// platform's message dialog does; by key, so that the keyboard layout does not matter.
class BoxButton final : public ControlHook {
  public:
    explicit BoxButton(const uimodel::BoxPolicy& policy) : policy_(policy) {}

  private:
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override {
        // Enter and Esc answer the box only with no modifier held: with one, the button takes
        // the key from the dialog manager and lets it go.
        if (msg == WM_GETDLGCODE && lp) {
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            if (m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE) &&
                modifierHeld())
                return byDefault(msg, wp, lp) | DLGC_WANTMESSAGE;
        }
        if ((msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) ||
            (msg == WM_CHAR && (wp == L'\r' || wp == 0x1B)))
            return 0;
        auto answer = [&](WPARAM key) {
            return key < 0x10000 ? uimodel::resultOfAccessKey(policy_, static_cast<char16_t>(key))
                                 : 0;
        };
        if (msg == WM_GETDLGCODE && lp) {
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            if ((m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) && answer(m->wParam))
                return byDefault(msg, wp, lp) | DLGC_WANTMESSAGE;
        }
        if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && answer(wp)) {
            // Answered as a click is, once the key has been handled.
            ::PostMessageW(::GetParent(hwnd()), WM_COMMAND, MAKEWPARAM(answer(wp), BN_CLICKED), 0);
            return 0;
        }
        if (msg == WM_CHAR || msg == WM_SYSCHAR) {
            const auto c = static_cast<WPARAM>(::towupper(static_cast<wint_t>(wp)));
            if (answer(c))
                return 0; // answered by its key already
        }
        return byDefault(msg, wp, lp);
    }
    void destroyed() override { delete this; }

    const uimodel::BoxPolicy& policy_;
};

// Lays the box out at box.dpi: icon, text, the row of buttons; then centres it on its owner's
// monitor, or puts it where the system offers after a change of DPI. The focus goes to the
// control of focusId, or to the default button.
void layOut(HWND dlg, BoxLayout& box, const RECT* offered = nullptr, int focusId = 0) {
    // The metrics are pixels of a 96-DPI screen, scaled to the owner's.
    const int margin = scaled(kPlaces.margin, box.dpi),
              buttonWidth = scaled(kPlaces.buttonWidth, box.dpi),
              buttonHeight = scaled(kPlaces.buttonHeight, box.dpi),
              gap = scaled(kPlaces.buttonGap, box.dpi),
              iconSize = scaled(kPlaces.iconSide, box.dpi),
              iconGap = scaled(kPlaces.iconGap, box.dpi), rowGap = scaled(kPlaces.rowGap, box.dpi);
    box.font = messageFontFor(box.dpi);
    const HFONT font = box.font;
    const HWND owner = ::GetWindow(dlg, GW_OWNER);
    const RECT area = workAreaOf(owner);
    HDC dc = ::GetDC(dlg);
    const HGDIOBJ old = ::SelectObject(dc, font);
    RECT textRect{0, 0, (area.right - area.left) / 2, 0};
    ::DrawTextW(dc, box.text.c_str(), -1, &textRect,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, old);
    ::ReleaseDC(dlg, dc);

    const int textLeft = margin + iconSize + iconGap;
    // A few pixels to spare: the label breaks its lines as the measure did, never wider.
    const int textWidth = textRect.right - textRect.left + 4;
    const int textHeight = std::max<int>(textRect.bottom - textRect.top, iconSize);

    const std::vector<uimodel::BoxButton>& shown = box.policy.buttons;
    const int rowWidth =
        static_cast<int>(shown.size()) * buttonWidth + (static_cast<int>(shown.size()) - 1) * gap;
    const int clientWidth = std::max(textLeft + textWidth + margin, rowWidth + 2 * margin);
    const int buttonTop = margin + textHeight + rowGap;
    const int clientHeight = buttonTop + buttonHeight + margin;

    box.icon = boxIcon(box.kind, iconSize);
    HWND icon = ::CreateWindowW(L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, margin, margin,
                                iconSize, iconSize, dlg, nullptr, nullptr, nullptr);
    ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(box.icon), 0);
    HWND label = ::CreateWindowW(
        L"STATIC", box.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
        margin, textWidth, textHeight, dlg, reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    const int defaultId = shown[static_cast<std::size_t>(box.policy.defaultButton)].result;
    int x = (clientWidth - rowWidth) / 2;
    HWND first = nullptr;
    for (const uimodel::BoxButton& d : shown) {
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                            (d.result == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND b = ::CreateWindowW(L"BUTTON", wide(d.caption), style, x, buttonTop, buttonWidth,
                                 buttonHeight, dlg, reinterpret_cast<HMENU>(INT_PTR{d.result}),
                                 nullptr, nullptr);
        ::SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (auto* keys = new BoxButton(box.policy); !keys->hook(b))
            delete keys;
        if (focusId ? d.result == focusId : d.result == defaultId)
            first = b;
        x += buttonWidth + gap;
    }
    ::SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);

    const RECT frame =
        frameFor(clientWidth, clientHeight, static_cast<DWORD>(::GetWindowLongW(dlg, GWL_STYLE)),
                 static_cast<DWORD>(::GetWindowLongW(dlg, GWL_EXSTYLE)), box.dpi);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const POINT at = offered ? POINT{offered->left, offered->top} : centredOn(owner, w, h);
    ::SetWindowPos(dlg, nullptr, at.x, at.y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowTextW(dlg, wide(box.policy.caption.c_str()));
    // The focus goes to its button once the box is shown and active.
    ::PostMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

// Moved to a monitor of another scale: made again at the new DPI, in the place offered, with
// the focus where it was.
void changeDpi(HWND dlg, BoxLayout& box, int dpi, const RECT& offered) {
    const HWND focus = ::GetFocus();
    const int focusId = focus && ::IsChild(dlg, focus) ? ::GetDlgCtrlID(focus) : 0;
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dlg, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (const HWND child : children)
        ::DestroyWindow(child);
    box.release();
    box.dpi = dpi;
    layOut(dlg, box, &offered, focusId);
}

INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* box = reinterpret_cast<BoxLayout*>(::GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        ::SetWindowLongPtrW(dlg, DWLP_USER, lp);
        layOut(dlg, *reinterpret_cast<BoxLayout*>(lp));
        return FALSE; // the focus is set
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        if (id == IDCANCEL) { // Esc: the cancel button's answer
            ::EndDialog(dlg, box->policy.cancelResult);
            return TRUE;
        }
        if (id == IDYES || id == IDNO || id == IDOK) {
            ::EndDialog(dlg, id);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DPICHANGED:
        if (box)
            changeDpi(dlg, *box, LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return TRUE;
    case WM_CLOSE: // the close box or Alt+F4
        ::EndDialog(dlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// An empty dialog template: the controls are made when the box is laid out.
std::vector<WORD> emptyTemplate() {
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
    d->cdit = 0;
    return t; // no menu, the default class, no title
}

} // namespace

int messageDlg(HWND owner, const std::wstring& text, MsgKind kind, int buttons,
               const std::wstring& caption) {
    BoxLayout box{
        text, kind,
        uimodel::boxPolicy(
            kind, buttons,
            std::u16string_view(reinterpret_cast<const char16_t*>(caption.data()), caption.size())),
        owner ? dpiOf(owner) : systemDpi()};
    const std::vector<WORD> t = emptyTemplate();
    const INT_PTR result = ::DialogBoxIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner,
        dialogProc, reinterpret_cast<LPARAM>(&box));
    return result > 0 ? static_cast<int>(result) : IDCANCEL;
}

} // namespace jr::win
