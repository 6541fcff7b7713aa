// The main window as data: its size and place, and its controls with their places, captions
// and hints, in creation order, which is also the tab order of those that take the focus.
#pragma once

#include <span>

namespace jr::uimodel {

struct Rect {
    int left, top, width, height;
};

// What each control is; every shell draws it with its own widget.
enum class ControlClass { Label, FolderList, FileList, DriveSelector, LimitField, Button };

struct ControlSpec {
    const char* name; // the control's name, as tests and tools find it
    ControlClass cls;
    Rect rect;               // client pixels; where two touch, the later lies above
    const char16_t* caption; // a label's or button's caption, a limit field's first value
    const char16_t* hint;    // shown when the pointer rests on it; null for none
    bool takesFocus;
};

enum ControlIndex {
    Label1,
    Label2,
    DirectoryListBox1,
    FileListBox1,
    DriveComboBox1,
    SpinEdit1,
    SpinEdit2,
    Button1,
    Button2,
    Button3,
    kControlCount
};

// Indexed by ControlIndex.
std::span<const ControlSpec, kControlCount> mainWindowControls();

// What a screen reader calls a control: a limit field its label's caption, a button its
// caption, a list or the drive selector what it holds; null for a label, which is read as its
// caption. The control's hint is its description.
const char16_t* accessibleName(int index);
// The label naming a limit field, as ControlIndex; -1 for any other control.
int labelOf(int index);

// The main window: its client area and where it opens.
inline constexpr Rect kMainWindowRect{192, 114, 295, 239};

// The drive selector: its height with its list dropped down, and its field's without the
// frame as it is first made, before the system sizes it to the font.
inline constexpr int kDriveDropDownHeight = 200;
inline constexpr int kDriveFieldHeight = 15;

// A message box's places, in pixels of a 96-DPI screen: the margin round its contents, its
// icon's side, the gaps from the icon to the text and from the text to the row of buttons,
// the buttons' width (the least, where a caption needs more) and height (0: the style's), and
// the gap between two buttons. Each platform's own boxes keep their measures.
struct BoxPlaces {
    int margin, iconSide, iconGap, rowGap, buttonWidth, buttonHeight, buttonGap;
};
inline constexpr BoxPlaces kDesktopBoxPlaces{12, 32, 12, 16, 75, 0, 8}; // Linux desktops
inline constexpr BoxPlaces kWindowsBoxPlaces{8, 32, 16, 16, 75, 25, 6};

// Rows of the folder list and the file list.
inline constexpr int kFolderItemHeight = 16;
inline constexpr int kFileItemHeight = 13;

// A limit field's arrow buttons stand at its right: a first step 400 ms after the press, then
// one every 100 ms.
inline constexpr int kSpinArrowWidth = 16;
inline constexpr int kRepeatDelayMs = 400;
inline constexpr int kRepeatIntervalMs = 100;

// Hints show after the pointer has rested 500 ms, also from one hinted control to the next,
// and stay 2500 ms; a hint's lines break past kHintWidth where the system leaves it to us.
inline constexpr int kHintWakeMs = 500;
inline constexpr int kHintShowMs = 2500;
inline constexpr int kHintWidth = 300;

} // namespace jr::uimodel
