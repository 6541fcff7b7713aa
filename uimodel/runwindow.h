// The window's side of a run as both shells carry it: each event the window meets fed to the
// run's state machine, and each effect it answers handed, in order, to the shell that carries
// it out. The shell keeps no state of the run beyond what it draws with.
#pragma once

#include "uimodel/runview.h"

#include <atomic>
#include <string>

namespace jr::uimodel {

class RunWindow {
  public:
    // The run has started, or shows a new state: pictures written, of how many, the one now.
    void started(int written, int total, std::string name);
    void progressed(int written, int total, std::string name);
    void delayPassed();
    // The box's button, Esc, or the box's close.
    void stopAsked();
    // The window is asked to close: false when the run holds it, which then stops and closes
    // the window once it has ended.
    bool closeAsked();
    // The program is told to end, with its code: the run stops after the picture being written,
    // which is waited for, and the quit is asked again once the run has ended.
    void quitAsked(int code);
    // The session ends: a run stops after the picture being written, which is waited for.
    void sessionEnding();
    void ended(bool failed);
    // The box that ends a run, or the error display, was answered.
    void endBoxAnswered();

    const RunView& view() const { return view_; }
    // Any thread: the view's phase as the last event left it.
    RunPhase phase() const { return phase_.load(); }

  protected:
    RunWindow() = default;
    ~RunWindow() = default;
    RunWindow(const RunWindow&) = delete;
    RunWindow& operator=(const RunWindow&) = delete;

    virtual void carryOut(RunEffect effect) = 0;

  private:
    RunEffects feed(const RunEvent& event);

    RunView view_;
    std::atomic<RunPhase> phase_{RunPhase::Idle};
};

} // namespace jr::uimodel
