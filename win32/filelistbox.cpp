// The file list.
#include "filelistbox.h"

#include <algorithm>

#include <commctrl.h>
#include <windowsx.h>

namespace jr::win {

namespace {

// Where the pointer is while it drags, as the chooser takes it.
uimodel::DragPoint dragPoint(HWND list, LPARAM point) {
    RECT client;
    ::GetClientRect(list, &client);
    const int y = GET_Y_LPARAM(point);
    uimodel::DragPoint at;
    at.place = y < client.top       ? uimodel::DragPoint::Place::Above
               : y >= client.bottom ? uimodel::DragPoint::Place::Below
                                    : uimodel::DragPoint::Place::Rows;
    // The row at the pointer's height, wherever it is across.
    const int x =
        std::clamp<int>(GET_X_LPARAM(point), client.left, std::max(client.left, client.right - 1));
    at.row = rowAt(list, MAKELPARAM(x, y));
    at.top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    at.shown = pageRows(list);
    return at;
}

LRESULT CALLBACK fileListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto& window = *reinterpret_cast<ChooserWindow*>(data);
    WinChooser& chooser = window.chooser();
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // a second press, as a list of many selections takes it
        ::SetFocus(w);
        chooser.press(rowAt(w, lp), {(wp & MK_CONTROL) != 0, (wp & MK_SHIFT) != 0});
        ::SetCapture(w);
        window.chooserChanged(ChooserChange::Selection);
        return 0;
    case WM_MOUSEMOVE:
        if ((wp & MK_LBUTTON) && ::GetCapture() == w) {
            chooser.drag(dragPoint(w, lp));
            window.chooserChanged(ChooserChange::Selection);
        }
        return 0;
    case WM_LBUTTONUP:
        if (::GetCapture() == w)
            ::ReleaseCapture();
        chooser.release();
        return 0;
    case WM_CAPTURECHANGED:
        chooser.release();
        return 0;
    case WM_KEYDOWN:
        if (const auto key = listKeyOf(wp)) {
            chooser.fileKey(*key, modifiersNow(), pageRows(w));
            window.chooserChanged(ChooserChange::Selection);
            return 0;
        }
        break;
    case WM_CHAR: // the list's own search would select behind the chooser's back
        if (!held(VK_CONTROL) &&
            chooser.typeInFiles(std::u16string(1, static_cast<char16_t>(wp)), wp == L'\b',
                                static_cast<int64_t>(::GetTickCount64())))
            window.chooserChanged(ChooserChange::Selection);
        return 0;
    default:
        break;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

} // namespace

void makeFileList(HWND list, ChooserWindow& window) {
    ::SetWindowSubclass(list, fileListProc, 1, reinterpret_cast<DWORD_PTR>(&window));
}

void drawFileNames(HWND list, const WinChooser& chooser) {
    const auto& names = chooser.fileNames();
    // Filled through the list's own procedure: through the procedures that wrap it (the hints',
    // the screen reader's, ours) each message costs a look-up of the window's properties, a
    // round trip to the server under Wine, and a camera card has thousands of names.
    const auto own = reinterpret_cast<WNDPROC>(::GetClassLongPtrW(list, GCLP_WNDPROC));
    auto send = [&](UINT msg, WPARAM wp, LPARAM lp) {
        return own ? ::CallWindowProcW(own, list, msg, wp, lp) : ::SendMessageW(list, msg, wp, lp);
    };
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    send(LB_RESETCONTENT, 0, 0);
    std::size_t chars = 0;
    for (const std::wstring& name : names)
        chars += name.size() + 1;
    send(LB_INITSTORAGE, names.size(), static_cast<LPARAM>(chars * sizeof(wchar_t)));
    for (const std::wstring& name : names)
        send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    drawFileSelection(list, chooser);
}

void drawFileSelection(HWND list, const WinChooser& chooser) {
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    const auto runs = chooser.selectedRuns();
    ::SendMessageW(list, LB_SETSEL, FALSE, -1);
    const int count = static_cast<int>(chooser.fileNames().size());
    if (runs.size() == 1 && runs[0].first == 0 && runs[0].second == count - 1) {
        ::SendMessageW(list, LB_SETSEL, TRUE, -1);
    } else {
        for (const auto& [first, last] : runs)
            ::SendMessageW(list, LB_SELITEMRANGEEX, first, last);
    }
    if (chooser.anchor() >= 0)
        ::SendMessageW(list, LB_SETANCHORINDEX, chooser.anchor(), 0);
    if (chooser.caret() >= 0)
        ::SendMessageW(list, LB_SETCARETINDEX, chooser.caret(), FALSE);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

} // namespace jr::win
