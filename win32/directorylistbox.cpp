// The folder list.
#include "directorylistbox.h"

#include "application.h"
#include "dpi.h"
#include "folders.h"
#include "ownerdraw.h"

#include "uimodel/prefixsearch.h"

#include <commctrl.h>

namespace jr::win {

namespace {

constexpr int kIndent = 9; // layout pixels a level

// Enter opens the highlighted entry; typing moves the highlight by prefix.
LRESULT CALLBACK dirListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* owner = reinterpret_cast<FolderListOwner*>(data);
    static uimodel::PrefixSearch search;
    if (msg == WM_GETDLGCODE && lp && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN)
        return DLGC_WANTMESSAGE;
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        const int row = static_cast<int>(::SendMessageW(w, LB_GETCURSEL, 0, 0));
        guarded([&] { owner->openFolderRow(row); });
        return 0;
    }
    if (msg == WM_CHAR && wp != VK_RETURN && wp != VK_TAB && wp != VK_ESCAPE) {
        const wchar_t c = static_cast<wchar_t>(wp);
        search.feed(c == L'\b', std::u16string(1, static_cast<char16_t>(c)),
                    static_cast<int64_t>(::GetTickCount64()));
        const std::u16string& prefix = search.prefix();
        if (prefix.empty()) {
            ::SendMessageW(w, LB_SETCURSEL, 0, 0);
            return 0;
        }
        const FolderRows& rows = owner->folderRows();
        const int row = uimodel::firstRowWithPrefix(
            static_cast<int>(rows.size()), prefix, [&](int i, std::u16string_view p) {
                const std::wstring& name = rows[static_cast<std::size_t>(i)].name;
                return startsIgnoringCase(name.c_str(), name.size(), p);
            });
        if (row >= 0)
            ::SendMessageW(w, LB_SETCURSEL, row, 0);
        return 0;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

} // namespace

void makeFolderList(HWND list, FolderListOwner& owner) {
    ::SetWindowSubclass(list, dirListProc, 1, reinterpret_cast<DWORD_PTR>(&owner));
}

void showFolderRows(HWND list, const FolderRows& rows, int current) {
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const auto& row : rows)
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name.c_str()));
    ::SendMessageW(list, LB_SETCURSEL, current, 0);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

void drawFolderRow(const DRAWITEMSTRUCT& item, const FolderRows& rows, HFONT font, int dpi) {
    if (item.itemID >= rows.size())
        return;
    const auto& row = rows[item.itemID];
    static const ShellIcon open = stockIcon(SIID_FOLDEROPEN, 5), closed = stockIcon(SIID_FOLDER, 4);
    drawIconRow(item, row.open ? open : closed, row.depth * scaled(kIndent, dpi), font);
}

} // namespace jr::win
