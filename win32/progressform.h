// The progress box of a long run on Windows and the window's side of the run: the window's
// thread keeps running its messages while the run works on its own thread; the box shows how far
// it is and stops it, and the taskbar button shows the same progress.
#pragma once

#include "run/batch.h"

#include "uimodel/progressbox.h"

#include <atomic>

#include <windows.h>

struct ITaskbarList3;

namespace jr::win {

class WindowRunWatcher : public RunWatcher {
  public:
    // Posted to the window when what the run shows changed; its timer that shows the box.
    static constexpr UINT kRunChanged = WM_APP + 1;
    static constexpr UINT_PTR kDelayTimer = 0x7101;

    explicit WindowRunWatcher(HWND window);
    ~WindowRunWatcher() override;
    WindowRunWatcher(const WindowRunWatcher&) = delete;
    WindowRunWatcher& operator=(const WindowRunWatcher&) = delete;

    void changed() override;
    bool watch(BackgroundRun& run) override;

    // Any thread.
    bool running() const { return run_ != nullptr; }
    // The window is closing: the run stops after the picture being written, and the window
    // closes once it has, without a box.
    void closeWindow();
    bool closing() const { return view_.closing(); }
    // The session ends: as closing, and the picture being written is waited for.
    void endSession();
    // The window's messages of the run: kRunChanged and the delay timer.
    void update();
    void delayPassed();
    // Once the box that ends a run has been answered: the taskbar button shows no progress.
    void clearTaskbar();

    // The box while it is open.
    HWND box() const { return box_; }
    HWND stopButton() const { return button_; }

  private:
    friend LRESULT CALLBACK progressProc(HWND, UINT, WPARAM, LPARAM);
    void askStop();
    // Does what the view says: passes a stop on, shows, draws or removes the box.
    void apply();
    void makeBox();
    // The box's font and controls at dpi.
    void placeBox(int dpi);
    // Moved to a monitor of another scale: the box at the new DPI, in the place offered.
    void changeDpi(int dpi, const RECT& offered);
    void removeBox();
    void draw();
    void taskbar(int state, int written = 0, int total = 0);

    HWND window_;
    HFONT font_ = nullptr; // the box's, at its DPI
    std::atomic<BackgroundRun*> run_{nullptr};
    uimodel::RunView view_;
    HWND box_ = nullptr, name_ = nullptr, bar_ = nullptr, button_ = nullptr;
    ITaskbarList3* taskbar_ = nullptr;
};

} // namespace jr::win
