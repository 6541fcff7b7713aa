// The run's state machine.
#include "uimodel/runview.h"

#include <utility>

namespace jr::uimodel {

using E = RunEffect;
using K = RunEvent::Kind;

RunEvent RunEvent::started(int written, int total, std::string name) {
    // Shares the field filling with progressed; only the kind then changes.
    RunEvent e = progressed(written, total, std::move(name));
    e.kind = K::Started;
    return e;
}

RunEvent RunEvent::progressed(int written, int total, std::string name) {
    RunEvent e = of(K::Progressed);
    e.written = written;
    e.total = total;
    e.name = std::move(name);
    return e;
}

RunEvent RunEvent::ended(bool failed) {
    RunEvent e = of(K::Ended);
    e.failed = failed;
    return e;
}

RunEvent RunEvent::quitAsked(int code) {
    RunEvent e = of(K::QuitAsked);
    e.quitCode = code;
    return e;
}

// Fields the kind does not use keep their defaults: counts 0, name empty, failed false, quitCode
// 0.
RunEvent RunEvent::of(Kind kind) {
    RunEvent e;
    e.kind = kind;
    return e;
}

void RunView::take(const RunEvent& event) {
    written_ = event.written;
    total_ = event.total;
    name_ = event.name;
}

// Asks for the stop once: after an earlier stop or close, stopEnabled() is already false and only
// the phase and the wait remain. The test must precede the change of phase_, which turns it false.
void RunView::close(RunEffects& effects, bool wait) {
    if (stopEnabled()) {
        effects.push_back(E::StopRun);
        if (box_)
            effects.push_back(E::DrawBox); // its button now disabled
    }
    phase_ = RunPhase::Closing;
    if (wait)
        effects.push_back(E::WaitForRun);
}

RunEffects RunView::end(bool failed) {
    RunEffects effects{E::UnblockInput};
    if (box_)
        effects.push_back(E::RemoveBox);
    box_ = false;
    effects.push_back(E::EndLoop);
    // A run that was closing goes straight to Idle, with no end box to answer; any other waits in
    // Ended for EndBoxAnswered.
    if (phase_ == RunPhase::Closing) {
        // No box ends the run: the window closes, and a quit held back is asked again.
        effects.push_back(E::TaskbarClear);
        effects.push_back(E::CloseWindow);
        if (quitHeld_)
            effects.push_back(E::RepostQuit);
        phase_ = RunPhase::Idle;
    } else {
        // The error the run ends in is shown as ever, after a stop too.
        effects.push_back(failed ? E::TaskbarError : E::TaskbarClear);
        phase_ = RunPhase::Ended;
    }
    return effects;
}

RunEffects RunView::on(const RunEvent& event) {
    switch (event.kind) {
    case K::Started:
        if (running())
            return {};
        *this = RunView();
        // Taken after the reset, which drops the last run's box flag, held quit and counts and
        // would wipe these too.
        take(event);
        phase_ = RunPhase::Working;
        return {E::BlockInput};
    case K::DelayPassed:
        if (!running() || box_)
            return {};
        box_ = true;
        // A box first shown while Stopping or Closing leaves the phase alone, so its button is
        // drawn disabled.
        if (phase_ == RunPhase::Working)
            phase_ = RunPhase::Showing;
        return {E::ShowBox, E::DrawBox, E::TaskbarProgress};
    case K::Progressed:
        if (!running())
            return {};
        // Stored even before the box shows, so that its first drawing has the latest count: 3 of
        // 10 reported early appears once the delay passes.
        take(event);
        if (!box_)
            return {};
        return {E::DrawBox, E::TaskbarProgress};
    case K::StopAsked:
        if (!stopEnabled())
            return {};
        phase_ = RunPhase::Stopping;
        if (!box_)
            return {E::StopRun};
        return {E::StopRun, E::DrawBox};
    case K::CloseAsked: {
        if (!running())
            return {}; // no run holds the window
        // Refused on each attempt while the run works; a second one yields RefuseClose alone.
        RunEffects effects{E::RefuseClose};
        close(effects, false);
        return effects;
    }
    case K::QuitAsked: {
        if (!running())
            return {};
        // Kept until end() asks the quit again; a later quit replaces the code. From Working
        // without a box the answer is StopRun, WaitForRun, EndLoop.
        quitHeld_ = true;
        quitCode_ = event.quitCode;
        RunEffects effects;
        close(effects, true);
        effects.push_back(E::EndLoop);
        return effects;
    }
    case K::SessionEnding: {
        if (!running())
            return {}; // nothing holds the session
        RunEffects effects;
        close(effects, true);
        return effects;
    }
    case K::Ended:
        if (!running())
            return {};
        return end(event.failed);
    case K::EndBoxAnswered:
        // Answers in other phases change nothing, so a new run's taskbar state is not cleared.
        if (phase_ != RunPhase::Ended)
            return {};
        phase_ = RunPhase::Idle;
        return {E::TaskbarClear};
    }
    return {};
}

} // namespace jr::uimodel
