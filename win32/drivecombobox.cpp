// The drive selector.
#include "drivecombobox.h"

#include "ownerdraw.h"

#include "uimodel/chooser.h"

#include <cwctype>
#include <optional>

#include <winnetwk.h>

namespace jr::win {

namespace {

const ShellIcon& driveIcon(UINT type) {
    static ShellIcon icons[5] = {};
    const int k = type == DRIVE_REMOVABLE ? 0
                  : type == DRIVE_REMOTE  ? 1
                  : type == DRIVE_CDROM   ? 2
                  : type == DRIVE_RAMDISK ? 3
                                          : 4;
    if (!icons[k].small) {
        const SHSTOCKICONID ids[] = {SIID_DRIVEREMOVE, SIID_DRIVENET, SIID_DRIVECD, SIID_DRIVERAM,
                                     SIID_DRIVEFIXED};
        const int indices[] = {8, 10, 12, 13, 9};
        icons[k] = stockIcon(ids[k], indices[k]);
    }
    return icons[k];
}

} // namespace

std::vector<Drive> listDrives() {
    std::vector<Drive> drives;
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
        std::wstring text =
            uimodel::volumeText(name, kind, label ? &*label : nullptr, remote ? &*remote : nullptr);
        ::CharLowerW(text.data());
        drives.push_back({letter, type, text});
    }
    return drives;
}

void showDrives(HWND selector, const std::vector<Drive>& drives) {
    ::SendMessageW(selector, CB_RESETCONTENT, 0, 0);
    for (const Drive& d : drives)
        ::SendMessageW(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.text.c_str()));
}

void selectDriveOf(HWND selector, const std::vector<Drive>& drives, const std::wstring& folder) {
    for (std::size_t i = 0; i < drives.size(); ++i)
        if (!folder.empty() && ::towlower(folder[0]) == drives[i].letter)
            ::SendMessageW(selector, CB_SETCURSEL, i, 0);
}

void drawDriveRow(const DRAWITEMSTRUCT& item, const std::vector<Drive>& drives, HFONT font) {
    if (item.itemID < drives.size())
        drawIconRow(item, driveIcon(drives[item.itemID].type), 0, font);
}

} // namespace jr::win
