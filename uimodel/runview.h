// The window's side of a run, the same in both shells: one state machine that each shell feeds
// the events it meets and that answers with what the window is to do, in order. No shell keeps a
// flag of its own about a run.
#pragma once

#include "uimodel/progressbox.h"

#include <algorithm>
#include <string>
#include <vector>

namespace jr::uimodel {

enum class RunPhase {
    Idle,     // no run
    Working,  // a run works; its box is not shown yet
    Showing,  // the box shows how far it is
    Stopping, // a stop was asked: the run ends after the picture being written
    Closing,  // the window closes, or the session ends, once the run has ended
    Ended,    // the run has ended and the box that ends it (done, stopped or the error) is up
};

// A run works in the phase: the window's loop for it goes on.
inline bool running(RunPhase phase) {
    return phase == RunPhase::Working || phase == RunPhase::Showing ||
           phase == RunPhase::Stopping || phase == RunPhase::Closing;
}

enum class RunEffect {
    BlockInput,      // the window takes no input: the run reads nothing from it
    UnblockInput,    // before the box goes, so that the activation comes back to the window
    ShowBox,         // the progress box made and shown, centred as the message boxes are
    DrawBox,         // the box drawn: caption(), bar(), name(), stopEnabled()
    RemoveBox,       //
    StopRun,         // the run asked to stop after the picture being written
    WaitForRun,      // the window's thread waits for the run: the system leaves it no choice
    EndLoop,         // the loop that keeps the window alive for the run ends
    TaskbarProgress, // the taskbar button shows bar(), where the system has one
    TaskbarError,    // ... shows the error, until the box that ends the run is answered
    TaskbarClear,    // ... shows nothing
    RefuseClose,     // the close asked is not carried out now: the window closes after the run
    CloseWindow,     // the window closes, once what is in hand is done
    RepostQuit,      // the program's quit, held back for the run, is asked again: quitCode()
};
using RunEffects = std::vector<RunEffect>;

inline bool contains(const RunEffects& effects, RunEffect effect) {
    return std::find(effects.begin(), effects.end(), effect) != effects.end();
}

struct RunEvent {
    enum class Kind {
        Started,        // the run works, on its own thread: written, total, name
        DelayPassed,    // the run has worked for kProgressDelayMs
        Progressed,     // written, total, name
        StopAsked,      // the box's button, Esc or the box's close
        CloseAsked,     // the window is asked to close
        QuitAsked,      // the program is told to end (Windows' quit message): quitCode
        SessionEnding,  // the desktop session ends (a session manager, Windows' end of session)
        Ended,          // the run has ended: failed
        EndBoxAnswered, // the box that ends the run, or the error display, was answered
    };
    Kind kind = Kind::Progressed;
    int written = 0, total = 0;
    std::string name; // UTF-8
    bool failed = false;
    int quitCode = 0;

    static RunEvent started(int written, int total, std::string name);
    static RunEvent progressed(int written, int total, std::string name);
    static RunEvent ended(bool failed);
    static RunEvent quitAsked(int code);
    static RunEvent of(Kind kind);
};

class RunView {
  public:
    RunEffects on(const RunEvent& event);

    RunPhase phase() const { return phase_; }
    bool running() const { return uimodel::running(phase_); }
    bool boxShown() const { return box_; }
    bool stopEnabled() const { return phase_ == RunPhase::Working || phase_ == RunPhase::Showing; }
    // Once the run has ended: whether the box that ends it is shown, or the window closes.
    bool showsEndBox() const { return phase_ == RunPhase::Ended; }
    int quitCode() const { return quitCode_; }

    std::u16string caption() const { return progressCaption(written_, total_); }
    BarPosition bar() const { return progressBar(written_, total_); }
    const std::string& name() const { return name_; }

  private:
    void take(const RunEvent& event);
    // The run is to end as the window closes; wait says the window's thread waits for it.
    void close(RunEffects& effects, bool wait);
    // What the end of the run does.
    RunEffects end(bool failed);

    RunPhase phase_ = RunPhase::Idle;
    bool box_ = false;
    bool quitHeld_ = false;
    int quitCode_ = 0;
    int written_ = 0, total_ = 0;
    std::string name_;
};

} // namespace jr::uimodel
