// The main window's controls.
#include "layout.h"

#include "texts.h"

namespace jr::uimodel {

namespace {
using C = ControlClass;
constexpr ControlSpec kControls[kControlCount] = {
    {"Label1", C::Label, {8, 160, 76, 13}, kLabel1Caption, nullptr, false, nullptr},
    {"Label2", C::Label, {144, 160, 75, 13}, kLabel2Caption, nullptr, false, nullptr},
    {"DirectoryListBox1", C::FolderList, {0, 24, 145, 97}, nullptr, nullptr, true, kFolderListName},
    {"FileListBox1", C::FileList, {144, 0, 145, 121}, nullptr, kFileListHint, true, kFileListName},
    {"DriveComboBox1",
     C::DriveSelector,
     {0, 0, 145, 19},
     nullptr,
     nullptr,
     true,
     kDriveSelectorName},
    {"SpinEdit1",
     C::LimitField,
     {8, 176, 121, 22},
     u"800",
     kWidthHint,
     true,
     kLabel1Caption,
     Label1},
    {"SpinEdit2",
     C::LimitField,
     {144, 176, 121, 22},
     u"600",
     kHeightHint,
     true,
     kLabel2Caption,
     Label2},
    {"Button1",
     C::Button,
     {88, 208, 113, 25},
     kButton1Caption,
     kButton1Hint,
     true,
     kButton1Caption},
    {"Button2", C::Button, {8, 128, 97, 25}, kButton2Caption, kButton2Hint, true, kButton2Caption},
    {"Button3",
     C::Button,
     {160, 128, 129, 25},
     kButton3Caption,
     kButton3Hint,
     true,
     kButton3Caption},
};
} // namespace

std::span<const ControlSpec, kControlCount> mainWindowControls() {
    return std::span<const ControlSpec, kControlCount>(kControls);
}

} // namespace jr::uimodel
