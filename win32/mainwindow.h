// The main window TForm1 on Windows: the drive selector, the folder and file lists, the two limit
// fields, the three buttons, and the batch run behind the resize button.
#pragma once

#include "chooserwindow.h"
#include "progressform.h"
#include "run/batch.h"
#include "window.h"

#include "uimodel/chooser.h"
#include "uimodel/layout.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace jr::win {

// Owns the window's one chooser, which its three chooser controls draw and forward to.
class TForm1 final : public Window, private ChooserWindow {
  public:
    // Makes the window and fills the chooser from the process's current folder.
    TForm1();
    ~TForm1() override;

    HWND Handle() const { return hwnd(); }
    void Show(int showCommand);

    void Button1Click();
    void Button2Click();
    void Button3Click();

    // What a run is asked to do, made from the rows the user sees.
    RunRequest runRequest() const;
    // The window's side of a run, while one works.
    WindowRunWatcher& runWatcher() const { return *watcher_; }

  private:
    void createControls();
    // Places, sizes and the font at dpi_.
    void layOut();
    // The steps of a layout, in its order.
    void makeFont();
    void placeControls();
    void fitLabelToCaption(HWND label, const char16_t* caption, const uimodel::Rect& r);
    void sizeRows();
    void measureDriveField();
    void loadIcons();
    // The window sized so that its client area is the layout's at dpi_.
    void fitClientArea();
    // Every message under the guard: no error crosses the system's frames.
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT react(UINT msg, WPARAM wp, LPARAM lp);
    // What react does for the messages that take more than a line.
    UINT itemHeight(const MEASUREITEMSTRUCT& m) const;
    void drawItem(const DRAWITEMSTRUCT& item);
    void command(int id, int code);
    void changeDpi(int dpi, const RECT& offered);
    void activate(bool inactive, bool minimised);
    WinChooser& chooser() override { return model_; }
    // Draws what changed of the chooser.
    void chooserChanged(ChooserChange change) override;
    void chooseDrive(int index);

    int dpi_ = 96;
    HFONT font_ = nullptr;
    HICON smallIcon_ = nullptr, bigIcon_ = nullptr;
    HWND controls_[uimodel::kControlCount] = {}; // in the layout table's order
    std::pair<HWND, HWND> arrows_[2];            // the limit fields' arrows, up first
    HWND tips_ = nullptr;
    HWND lastFocus_ = nullptr;  // the control that had the focus when the window was left
    int driveFieldHeight_ = 15; // the drive selector's field, without its frame

  public:
    HWND Label1 = nullptr, Label2 = nullptr;       // the two limit fields' labels
    HWND DirectoryListBox1 = nullptr;              // the folders of the current folder's volume
    HWND FileListBox1 = nullptr;                   // the "*.jpg" names, several selected at once
    HWND DriveComboBox1 = nullptr;                 // the drive selector
    HWND SpinEdit1 = nullptr, SpinEdit2 = nullptr; // the limits' edits (the arrows beside)
    HWND Button1 = nullptr;                        // resize the selected pictures
    HWND Button2 = nullptr;                        // select every name
    HWND Button3 = nullptr;                        // clear every selection

  private:
    // Folders as the system names them: "C:\" at a root, else without a trailing "\".
    WinChooser model_;
    std::unique_ptr<WindowRunWatcher> watcher_;
};

} // namespace jr::win
