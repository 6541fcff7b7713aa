// The message dialog as the platform draws it, answering keys as its own boxes do.
#include "msgbox.h"

#include "application.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace jr::win {

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kIconSize = 32;

struct BoxLayout {
    std::wstring text;
    MsgKind kind;
    uimodel::BoxPolicy policy;
};

HFONT messageFont() {
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics;
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        return ::CreateFontIndirectW(&metrics.lfMessageFont);
    }();
    return font;
}

// Shift, Ctrl or Alt held now.
bool modifierHeld() {
    return ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 ||
           ::GetKeyState(VK_MENU) < 0;
}

// A button of the box answers the access keys of every button, with Alt or without, as the
// platform's message dialog does; by key, so that the keyboard layout does not matter.
LRESULT CALLBACK buttonProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    const auto& policy = *reinterpret_cast<const uimodel::BoxPolicy*>(data);
    // Enter and Esc answer the box only with no modifier held: with one, the button takes the
    // key from the dialog manager and lets it go.
    if (msg == WM_GETDLGCODE && lp) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE) &&
            modifierHeld())
            return ::DefSubclassProc(w, msg, wp, lp) | DLGC_WANTMESSAGE;
    }
    if ((msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) ||
        (msg == WM_CHAR && (wp == L'\r' || wp == 0x1B)))
        return 0;
    auto answer = [&](WPARAM key) {
        return key < 0x10000 ? uimodel::resultOfAccessKey(policy, static_cast<char16_t>(key)) : 0;
    };
    if (msg == WM_GETDLGCODE && lp) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if ((m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) && answer(m->wParam))
            return ::DefSubclassProc(w, msg, wp, lp) | DLGC_WANTMESSAGE;
    }
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && answer(wp)) {
        // Answered as a click is, once the key has been handled.
        ::PostMessageW(::GetParent(w), WM_COMMAND, MAKEWPARAM(answer(wp), BN_CLICKED), 0);
        return 0;
    }
    if (msg == WM_CHAR || msg == WM_SYSCHAR) {
        const auto c = static_cast<WPARAM>(::towupper(static_cast<wint_t>(wp)));
        if (answer(c))
            return 0; // answered by its key already
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

// Lays the box out once it exists: icon, text, the row of buttons; then centres it.
void layOut(HWND dlg, BoxLayout& box) {
    const HFONT font = messageFont();
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    HDC dc = ::GetDC(dlg);
    const HGDIOBJ old = ::SelectObject(dc, font);
    RECT textRect{0, 0, screenWidth / 2, 0};
    ::DrawTextW(dc, box.text.c_str(), -1, &textRect,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, old);
    ::ReleaseDC(dlg, dc);

    const int textLeft = kMargin + kIconSize + kMargin * 2;
    // A few pixels to spare: the label breaks its lines as the measure did, never wider.
    const int textWidth = textRect.right - textRect.left + 4;
    const int textHeight = std::max<int>(textRect.bottom - textRect.top, kIconSize);

    const std::vector<uimodel::BoxButton>& shown = box.policy.buttons;
    const int rowWidth = static_cast<int>(shown.size()) * kButtonWidth +
                         (static_cast<int>(shown.size()) - 1) * kButtonGap;
    const int clientWidth = std::max(textLeft + textWidth + kMargin, rowWidth + 2 * kMargin);
    const int buttonTop = kMargin + textHeight + kMargin * 2;
    const int clientHeight = buttonTop + kButtonHeight + kMargin;

    const LPCWSTR iconName = box.kind == MsgKind::Confirmation  ? IDI_QUESTION
                             : box.kind == MsgKind::Information ? IDI_INFORMATION
                                                                : IDI_ERROR;
    HWND icon = ::CreateWindowW(L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, kMargin,
                                kMargin, kIconSize, kIconSize, dlg, nullptr, nullptr, nullptr);
    ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, iconName)), 0);
    HWND label = ::CreateWindowW(
        L"STATIC", box.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
        kMargin, textWidth, textHeight, dlg, reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    const int defaultId = shown[static_cast<std::size_t>(box.policy.defaultButton)].result;
    int x = (clientWidth - rowWidth) / 2;
    HWND first = nullptr;
    for (const uimodel::BoxButton& d : shown) {
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                            (d.result == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND b = ::CreateWindowW(L"BUTTON", wide(d.caption), style, x, buttonTop, kButtonWidth,
                                 kButtonHeight, dlg, reinterpret_cast<HMENU>(INT_PTR{d.result}),
                                 nullptr, nullptr);
        ::SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ::SetWindowSubclass(b, buttonProc, 1, reinterpret_cast<DWORD_PTR>(&box.policy));
        if (d.result == defaultId)
            first = b;
        x += kButtonWidth + kButtonGap;
    }
    ::SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);

    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dlg, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(dlg, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    ::SetWindowPos(dlg, nullptr, (screenWidth - w) / 2, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                   w, h, SWP_NOZORDER);
    ::SetWindowTextW(dlg, wide(box.policy.caption.c_str()));
    // The focus goes to the default button once the box is shown and active.
    ::PostMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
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
        uimodel::boxPolicy(kind, buttons,
                           std::u16string_view(reinterpret_cast<const char16_t*>(caption.data()),
                                               caption.size()))};
    const std::vector<WORD> t = emptyTemplate();
    const INT_PTR result = ::DialogBoxIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner,
        dialogProc, reinterpret_cast<LPARAM>(&box));
    return result > 0 ? static_cast<int>(result) : IDCANCEL;
}

} // namespace jr::win
