// The file list's prefix search.
#include "filelistbox.h"

#include "folders.h"
#include "uimodel/layout.h"
#include "uimodel/prefixsearch.h"

#include <cwchar>

#include <commctrl.h>

namespace jr::win {

namespace {

// Typing selects the first name with the typed prefix alone; an empty prefix moves the focus
// to the first name and keeps the flags.
LRESULT CALLBACK fileListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    static uimodel::PrefixSearch search;
    if (msg == WM_CHAR && wp != VK_RETURN && wp != VK_TAB && wp != VK_ESCAPE) {
        const wchar_t c = static_cast<wchar_t>(wp);
        if (c != L'\b' && c < 0x20)
            return ::DefSubclassProc(w, msg, wp, lp);
        search.feed(c == L'\b', std::u16string(1, static_cast<char16_t>(c)),
                    static_cast<int64_t>(::GetTickCount64()));
        const std::u16string& prefix = search.prefix();
        const int count = static_cast<int>(::SendMessageW(w, LB_GETCOUNT, 0, 0));
        if (count == 0)
            return 0;
        if (prefix.empty()) {
            ::SendMessageW(w, LB_SETCARETINDEX, 0, FALSE);
            return 0;
        }
        // The names as the rows show them, in the model's order.
        const int row =
            uimodel::firstRowWithPrefix(count, prefix, [&](int i, std::u16string_view p) {
                wchar_t name[MAX_PATH];
                ::SendMessageW(w, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
                return startsIgnoringCase(name, wcslen(name), p);
            });
        if (row >= 0) {
            ::SendMessageW(w, LB_SETSEL, FALSE, -1);
            ::SendMessageW(w, LB_SETSEL, TRUE, row);
            ::SendMessageW(w, LB_SETCARETINDEX, row, FALSE);
            // As a click would: the window's model takes the new selection.
            ::SendMessageW(::GetParent(w), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(w), LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(w));
        }
        return 0;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

} // namespace

void makeFileList(HWND list) {
    ::SendMessageW(list, LB_SETITEMHEIGHT, 0, uimodel::kFileItemHeight);
    ::SetWindowSubclass(list, fileListProc, 1, 0);
}

} // namespace jr::win
