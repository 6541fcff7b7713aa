// The drive selector.
#include "drivecombobox.h"

#include "dpi.h"
#include "ownerdraw.h"

#include "uimodel/chooser.h"

#include <cwctype>
#include <optional>

#include <winnetwk.h>

namespace jr::win {

namespace {

// One icon per kind, loaded when a row first needs it and kept for the life of the process, so the
// returned reference stays valid. Any kind not named here shares slot 4 with fixed drives.
const ShellIcon& driveIcon(uimodel::VolumeKind kind) {
    static ShellIcon icons[5] = {};
    const int k = kind == uimodel::VolumeKind::Removable ? 0
                  : kind == uimodel::VolumeKind::Network ? 1
                  : kind == uimodel::VolumeKind::Optical ? 2
                  : kind == uimodel::VolumeKind::Ram     ? 3
                                                         : 4;
    // A slot whose small icon is still null is loaded again at the next draw.
    if (!icons[k].small) {
        // Both tables run in the order of k, so a new kind needs its entry at the same place in
        // each, and a larger icons array.
        const SHSTOCKICONID ids[] = {SIID_DRIVEREMOVE, SIID_DRIVENET, SIID_DRIVECD, SIID_DRIVERAM,
                                     SIID_DRIVEFIXED};
        const int indices[] = {8, 10, 12, 13, 9};
        icons[k] = stockIcon(ids[k], indices[k]);
    }
    return icons[k];
}

} // namespace

std::vector<uimodel::VolumeRow<std::wstring>> listDrives() {
    std::vector<uimodel::VolumeRow<std::wstring>> drives;
    const DWORD mask = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const wchar_t letter = static_cast<wchar_t>(L'a' + i);
        const std::wstring root = std::wstring(1, letter) + L":\\";
        const UINT type = ::GetDriveTypeW(root.c_str());
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_REMOTE &&
            type != DRIVE_CDROM && type != DRIVE_RAMDISK)
            continue;
        const std::wstring name = std::wstring(1, letter) + L":";
        const uimodel::VolumeKind kind = type == DRIVE_REMOVABLE ? uimodel::VolumeKind::Removable
                                         : type == DRIVE_REMOTE  ? uimodel::VolumeKind::Network
                                         : type == DRIVE_CDROM   ? uimodel::VolumeKind::Optical
                                         : type == DRIVE_RAMDISK ? uimodel::VolumeKind::Ram
                                                                 : uimodel::VolumeKind::Fixed;
        std::optional<std::wstring> label, remote;
        if (kind == uimodel::VolumeKind::Network) {
            wchar_t buffer[MAX_PATH];
            DWORD size = MAX_PATH;
            if (::WNetGetConnectionW(name.c_str(), buffer, &size) == NO_ERROR)
                remote = buffer;
        } else if (kind != uimodel::VolumeKind::Removable) {
            wchar_t buffer[MAX_PATH + 1] = L"";
            if (::GetVolumeInformationW(root.c_str(), buffer, MAX_PATH + 1, nullptr, nullptr,
                                        nullptr, nullptr, 0))
                label = buffer;
        }
        const std::wstring text =
            uimodel::volumeText(name, kind, label ? &*label : nullptr, remote ? &*remote : nullptr,
                                [](std::wstring& t) { ::CharLowerW(t.data()); });
        // The root as the system writes it, the letter upper case.
        drives.push_back(
            {std::wstring(1, static_cast<wchar_t>(::towupper(letter))) + L":\\", text, kind});
    }
    return drives;
}

void drawDrives(HWND selector, const WinChooser& chooser) {
    ::SendMessageW(selector, CB_RESETCONTENT, 0, 0);
    // The rows must stay in the order of volumes(), because drawDriveRow and the window's
    // chooseDrive use a row's number as the index into it.
    for (const auto& d : chooser.volumes())
        ::SendMessageW(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.text.c_str()));
    // The reset above also cleared the selection, so it is set again from the chooser.
    drawDrive(selector, chooser);
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so showing the chooser's volume does not choose it a second
// time.
void drawDrive(HWND selector, const WinChooser& chooser) {
    ::SendMessageW(selector, CB_SETCURSEL, chooser.volumeRow(), 0);
}

void drawDriveRow(const DRAWITEMSTRUCT& item, const WinChooser& chooser, HFONT font, int dpi) {
    const auto& drives = chooser.volumes();
    // With no row to draw, itemID is -1, which as an unsigned number is past any size and ends
    // here too.
    if (item.itemID >= drives.size())
        return;
    // Drives have no depth, so each row is laid out like a folder row at depth 0.
    const uimodel::FolderRowPlace place = uimodel::folderRowPlace(0);
    drawIconRow(item, driveIcon(drives[item.itemID].kind),
                {scaled(place.icon, dpi), scaled(place.iconSide, dpi), scaled(place.text, dpi)},
                font);
}

} // namespace jr::win
