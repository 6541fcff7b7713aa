// Rows of the owner-drawn lists (folders, drives): a small picture, then the row's text.
#pragma once

#include <windows.h>

#include <shellapi.h>

namespace jr::win {

// A small shell icon: the stock one where the system has it, else shell32's own picture by its
// resource number.
HICON stockIcon(SHSTOCKICONID id, int shell32Resource);

// Draws the item's row: highlighted when selected, the icon after indent pixels, the text the
// control holds for the row, and the focus frame.
void drawIconRow(const DRAWITEMSTRUCT& item, HICON icon, int indent, HFONT font);

} // namespace jr::win
