// The progress box of a long run on Windows and the window's side of the run: the window's
// thread keeps running its messages while the run works on its own thread; the box shows how far
// it is and stops it, and the taskbar button shows the same progress.
#pragma once

#include "run/batch.h"
#include "taskbar.h"
#include "window.h"

#include "uimodel/runwindow.h"

#include <atomic>

#include <windows.h>

namespace jr::win {

// Keeps the window's thread running its messages for a run: feeds the run's state machine the
// events the window meets and carries out what it answers.
class WindowRunWatcher : public RunWatcher, public uimodel::RunWindow, private Window {
  public:
    // Posted to the window when what the run shows changed; its timer that shows the box.
    static constexpr UINT kRunChanged = WM_APP + 1;
    static constexpr UINT_PTR kDelayTimer = 0x7101;

    explicit WindowRunWatcher(HWND window);
    ~WindowRunWatcher() override;

    void changed() override;
    bool watch(BackgroundRun& run) override;

    // kRunChanged and the delay timer.
    void takeProgress();
    void delayTimerFired();
    // Any thread: whether the run being watched has ended, its last picture written whole.
    bool runEnded() const {
        const BackgroundRun* run = run_;
        return run && run->finished();
    }

    // The box while it is open.
    HWND box() const { return hwnd(); }
    HWND stopButton() const { return button_; }

  private:
    // The box's messages.
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override;
    void carryOut(uimodel::RunEffect effect) override;
    void makeBox();
    // The box's font and controls at dpi.
    void placeBox(int dpi);
    // Moved to a monitor of another scale: the box at the new DPI, in the place offered.
    void changeDpi(int dpi, const RECT& offered);
    void removeBox();
    void draw();

    HWND window_;
    HFONT font_ = nullptr;                     // the box's, at its DPI
    std::atomic<BackgroundRun*> run_{nullptr}; // the run being watched, for its stop and wait
    bool looping_ = false;                     // until the view ends the loop
    HWND name_ = nullptr, bar_ = nullptr, button_ = nullptr; // the box's controls
    TaskbarProgress taskbar_;
};

} // namespace jr::win
