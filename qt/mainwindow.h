// The main window TForm1: the picture chooser, the two limit fields and the three buttons.
#pragma once

#include "chooserwindow.h"
#include "folders.h"
#include "run/batch.h"
#include "volumes.h"

#include "uimodel/layout.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace jr::ui {

class TDirectoryListBox;
class TFileListBox;
class TDriveComboBox;
class TSpinEdit;
class WindowRunWatcher;

// Owns the window's one chooser, which its three chooser controls draw and forward to.
class TForm1 : public QWidget, private ChooserWindow {
    Q_OBJECT
  public:
    // startFolder is the process's current folder when the program starts, as the file system
    // holds it; the drive selector offers the volumes given.
    explicit TForm1(const QByteArray& startFolder, std::vector<Volume> volumes = mountedVolumes(),
                    QWidget* parent = nullptr);
    explicit TForm1(const QString& startFolder, std::vector<Volume> volumes = mountedVolumes(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    TDirectoryListBox* DirectoryListBox1; // the folders of the current folder's volume
    TFileListBox* FileListBox1;           // the "*.jpg" names, several selected at once
    TDriveComboBox* DriveComboBox1;       // the volume selector
    TSpinEdit* SpinEdit1;                 // the width limit
    TSpinEdit* SpinEdit2;                 // the height limit
    QLabel* Label1;                       // the width field's label
    QLabel* Label2;                       // the height field's label
    QPushButton* Button1;                 // resize the selected pictures
    QPushButton* Button2;                 // select every name
    QPushButton* Button3;                 // clear every selection

    void Button1Click();
    void Button2Click();
    void Button3Click();

    // What a run is asked to do, made from the rows the user sees.
    RunRequest runRequest() const;
    // The window's side of a run, while one works.
    WindowRunWatcher& runWatcher() const { return *watcher_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter on a focused button presses it, as Space does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The steps of making the window, in their order.
    void setUpFrame();
    void makeControls(QWidget* (&made)[uimodel::kControlCount]);
    QWidget* makeControl(const uimodel::ControlSpec& c);
    // The control's hint, and what a screen reader says of it.
    void describe(QWidget* w, int index);
    void keepControls(QWidget* const (&made)[uimodel::kControlCount]);
    void openStartFolder(const QByteArray& startFolder);
    PosixChooser& chooser() override { return chooser_; }
    void chooserChanged(ChooserChange change) override;

    PosixFolders folders_;
    PosixChooser chooser_{folders_};
    WindowRunWatcher* watcher_;
    bool shown_ = false;
};

} // namespace jr::ui
