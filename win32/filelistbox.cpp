// The file list.
#include "filelistbox.h"

#include <commctrl.h>

namespace jr::win {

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
