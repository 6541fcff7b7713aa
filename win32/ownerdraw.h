// Rows of the owner-drawn lists (folders, drives): a small picture, then the row's text.
#pragma once

#include <windows.h>

#include <shellapi.h>

namespace jr::win {

// A shell icon, small and large: the stock one where the system has it, else shell32's own
// picture by its resource number.
struct ShellIcon {
    HICON small, large;
};
ShellIcon stockIcon(SHSTOCKICONID id, int shell32Resource);

// Where a row draws its icon and its text, in the screen's pixels from the row's left edge.
struct RowPlace {
    int icon, iconSide, text;
};

// Draws the item's row: highlighted when selected, the icon at its place and size (the large
// one scaled down where the small one would be scaled up), the text the control holds for the
// row, and the focus frame.
void drawIconRow(const DRAWITEMSTRUCT& item, const ShellIcon& icon, const RowPlace& place,
                 HFONT font);

} // namespace jr::win
