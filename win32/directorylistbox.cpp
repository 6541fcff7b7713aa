// The folder list.
#include "directorylistbox.h"

#include "application.h"
#include "dpi.h"
#include "ownerdraw.h"

#include <commctrl.h>

namespace jr::win {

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
