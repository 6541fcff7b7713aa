// The main window's controls.
#include "uimodel/layout.h"

#include "uimodel/texts.h"

namespace jr::uimodel {

namespace {
using C = ControlClass;
// Turns the main window into one constant table that the functions below read by subscript. Rows
// must keep the order of ControlIndex, because labelOf and accessibleName use the enum value
// directly as the row number. Order also settles overlaps: DirectoryListBox1 spans x 0 to 144,
// FileListBox1 starts at 144, so the later row covers the shared column.
constexpr ControlSpec kControls[kControlCount] = {
    {"Label1", C::Label, {8, 160, 76, 13}, kLabel1Caption, nullptr, false},
    {"Label2", C::Label, {144, 160, 75, 13}, kLabel2Caption, nullptr, false},
    {"DirectoryListBox1", C::FolderList, {0, 24, 145, 97}, nullptr, nullptr, true},
    {"FileListBox1", C::FileList, {144, 0, 145, 121}, nullptr, kFileListHint, true},
    {"DriveComboBox1", C::DriveSelector, {0, 0, 145, 19}, nullptr, nullptr, true},
    {"SpinEdit1", C::LimitField, {8, 176, 121, 22}, u"800", kWidthHint, true},
    {"SpinEdit2", C::LimitField, {144, 176, 121, 22}, u"600", kHeightHint, true},
    {"Button1", C::Button, {88, 208, 113, 25}, kButton1Caption, kButton1Hint, true},
    {"Button2", C::Button, {8, 128, 97, 25}, kButton2Caption, kButton2Hint, true},
    {"Button3", C::Button, {160, 128, 129, 25}, kButton3Caption, kButton3Hint, true},
};
} // namespace

std::span<const ControlSpec, kControlCount> mainWindowControls() {
    return std::span<const ControlSpec, kControlCount>(kControls);
}

int labelOf(int index) {
    return index == SpinEdit1 ? Label1 : index == SpinEdit2 ? Label2 : -1;
}

const char16_t* accessibleName(int index) {
    // Label1 is index 0, so the test has to be >= 0. The index itself is not range-checked;
    // callers pass a valid ControlIndex.
    if (const int label = labelOf(index); label >= 0)
        return kControls[label].caption;
    switch (kControls[index].cls) {
    case C::FolderList:
        return kFolderListName;
    case C::FileList:
        return kFileListName;
    case C::DriveSelector:
        return kDriveSelectorName;
    case C::Button:
        return kControls[index].caption;
    // Limit fields have already returned their label's caption above, so in practice only labels
    // get here.
    case C::Label:
    case C::LimitField:
        break;
    }
    return nullptr;
}

} // namespace jr::uimodel
