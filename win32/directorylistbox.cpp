// The folder list.
#include "directorylistbox.h"

#include "application.h"
#include "dpi.h"
#include "ownerdraw.h"

#include <commctrl.h>

namespace jr::win {

namespace {

// Passes mouse and keys to the chooser, which holds the highlight, then tells the window what
// changed. Messages handled here return without reaching the list box, which would otherwise move
// its own selection too. The data is the window itself, not a copy, so it must outlive the list.
LRESULT CALLBACK folderListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto& window = *reinterpret_cast<ChooserWindow*>(data);
    WinChooser& chooser = window.chooser();
    switch (msg) {
    case WM_GETDLGCODE:
        // Without this claim the dialog handling in processMessage() would take Enter, and
        // WM_KEYDOWN would not see it. lp is null when the question is not about a particular
        // message.
        if (lp && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN)
            return DLGC_WANTMESSAGE;
        break;
    case WM_LBUTTONDOWN:
        ::SetFocus(w);
        // Below the last row this passes -1 on to the chooser, whereas a double click there is
        // ignored.
        chooser.highlight(rowAt(w, lp));
        window.chooserChanged(ChooserChange::Highlight);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (const int row = rowAt(w, lp); row >= 0) {
            chooser.highlight(row);
            // Guarded because an error from opening the folder must not leave the window
            // procedure.
            guarded([&] { window.entered(chooser.openRow(row)); });
        }
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_RETURN) {
            guarded([&] { window.entered(chooser.openHighlighted()); });
            return 0;
        }
        // Ctrl+Space and Ctrl+A act on a selection of several rows, which this list does not have,
        // so they go on to the default handling.
        if (const auto key = listKeyOf(wp);
            key && *key != uimodel::ListKey::Space && *key != uimodel::ListKey::SelectAll) {
            chooser.folderKey(*key, pageRows(w));
            window.chooserChanged(ChooserChange::Highlight);
            return 0;
        }
        break;
    case WM_CHAR: // the list's own search would move its highlight behind the chooser's back
        // Backspace arrives here as a character too and is flagged as such. Ctrl combinations
        // produce control characters and are kept out of the search. The time in milliseconds lets
        // the search tell a pause from continued typing.
        if (!held(VK_CONTROL) &&
            chooser.typeInFolders(std::u16string(1, static_cast<char16_t>(wp)), wp == L'\b',
                                  static_cast<int64_t>(::GetTickCount64())))
            window.chooserChanged(ChooserChange::Highlight);
        return 0;
    default:
        break;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

} // namespace

void makeFolderList(HWND list, ChooserWindow& window) {
    ::SetWindowSubclass(list, folderListProc, 1, reinterpret_cast<DWORD_PTR>(&window));
}

void drawFolderRows(HWND list, const WinChooser& chooser) {
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Added in the chooser's order, because drawFolderRow() uses the list's row number as an index
    // into the same rows. Drawing is off meanwhile, so the list is painted once at the end.
    for (const auto& row : chooser.folderRows())
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name.c_str()));
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Emptying the list dropped its selection, so it is set again from the chooser.
    drawFolderHighlight(list, chooser);
    ::InvalidateRect(list, nullptr, TRUE);
}

// Only the list's selection changes here and the chooser is not told, so this can follow any
// change of its highlight. A row of -1 clears the selection.
void drawFolderHighlight(HWND list, const WinChooser& chooser) {
    ::SendMessageW(list, LB_SETCURSEL, chooser.highlightedRow(), 0);
}

void drawFolderRow(const DRAWITEMSTRUCT& item, const WinChooser& chooser, HFONT font, int dpi) {
    const auto& rows = chooser.folderRows();
    // For an empty list the system asks for item -1, which as an unsigned number is 4294967295 and
    // so is caught here as well.
    if (item.itemID >= rows.size())
        return;
    const auto& row = rows[item.itemID];
    // Fetched when the first row is drawn and then shared by all later drawing.
    static const ShellIcon open = stockIcon(SIID_FOLDEROPEN, 5), closed = stockIcon(SIID_FOLDER, 4);
    const uimodel::FolderRowPlace place = uimodel::folderRowPlace(row.depth);
    drawIconRow(item, row.open ? open : closed,
                {scaled(place.icon, dpi), scaled(place.iconSide, dpi), scaled(place.text, dpi)},
                font);
}

} // namespace jr::win
