// Owner-drawn rows.
#include "ownerdraw.h"

namespace jr::win {

namespace {

// Looks up shell icons in two sizes and paints list or combo box rows with them. stockIcon
// resolves each size on its own, so the small icon may come from the stock set while the large one
// comes from a fallback. drawIconRow keeps nothing between calls: it gets its text from the
// control by message and picks one of the two handles by the wanted side.
HICON oneStockIcon(SHSTOCKICONID id, int shell32Resource, bool large) {
    SHSTOCKICONINFO info;
    info.cbSize = sizeof info;
    if (::SHGetStockIconInfo(id, SHGSI_ICON | (large ? SHGSI_LARGEICON : SHGSI_SMALLICON), &info) ==
            S_OK &&
        info.hIcon)
        return info.hIcon;
    HICON icon = nullptr;
    // A negative index makes ExtractIconExW look up a resource id, not a position.
    if (::ExtractIconExW(L"shell32.dll", -shell32Resource, large ? &icon : nullptr,
                         large ? nullptr : &icon, 1) > 0 &&
        icon)
        return icon;
    return ::LoadIconW(nullptr, IDI_APPLICATION);
}

} // namespace

ShellIcon stockIcon(SHSTOCKICONID id, int shell32Resource) {
    return {oneStockIcon(id, shell32Resource, false), oneStockIcon(id, shell32Resource, true)};
}

void drawIconRow(const DRAWITEMSTRUCT& item, const ShellIcon& icons, const RowPlace& place,
                 HFONT font) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int size = place.iconSide;
    // Centres the icon: a row from 100 to 120 with a side of 16 gives 100 + 4 / 2 = 102.
    const int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - size) / 2;
    const HICON icon = size > ::GetSystemMetrics(SM_CXSMICON) ? icons.large : icons.small;
    if (icon)
        ::DrawIconEx(item.hDC, item.rcItem.left + place.icon, top, icon, size, size, 0, nullptr,
                     DI_NORMAL);
    // Starts empty, so a row the control can't supply, such as item -1 of an empty list, draws no
    // text.
    wchar_t text[MAX_PATH * 2] = L"";
    const UINT getText = item.CtlType == ODT_COMBOBOX ? CB_GETLBTEXT : LB_GETTEXT;
    ::SendMessageW(item.hwndItem, getText, item.itemID, reinterpret_cast<LPARAM>(text));
    RECT r = item.rcItem;
    r.left = item.rcItem.left + place.text;
    const HGDIOBJ old = ::SelectObject(item.hDC, font);
    ::DrawTextW(item.hDC, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
    if (item.itemState & ODS_FOCUS)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}

} // namespace jr::win
