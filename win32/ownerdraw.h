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

// Draws the item's row: highlighted when selected, the icon as high as the row allows after
// indent pixels (the large one scaled down where the small one would be scaled up), the text the
// control holds for the row, and the focus frame.
void drawIconRow(const DRAWITEMSTRUCT& item, const ShellIcon& icon, int indent, HFONT font);

} // namespace jr::win
