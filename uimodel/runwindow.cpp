// The window's side of a run.
#include "uimodel/runwindow.h"

#include <utility>

namespace jr::uimodel {

using K = RunEvent::Kind;

RunEffects RunWindow::feed(const RunEvent& event) {
    // The effects are a list of their own, so carryOut may feed another event without disturbing
    // this loop; that event's effects then come before the rest of these.
    const RunEffects effects = view_.on(event);
    // Published before the effects are carried out, so phase() already gives the new phase inside
    // carryOut and on other threads.
    phase_.store(view_.phase());
    for (const RunEffect effect : effects)
        carryOut(effect);
    return effects;
}

void RunWindow::started(int written, int total, std::string name) {
    feed(RunEvent::started(written, total, std::move(name)));
}

void RunWindow::progressed(int written, int total, std::string name) {
    feed(RunEvent::progressed(written, total, std::move(name)));
}

void RunWindow::delayPassed() {
    feed(RunEvent::of(K::DelayPassed));
}

void RunWindow::stopAsked() {
    feed(RunEvent::of(K::StopAsked));
}

bool RunWindow::closeAsked() {
    // The effects have been carried out by the time this returns; with no run there are none, and
    // the answer is true.
    return !contains(feed(RunEvent::of(K::CloseAsked)), RunEffect::RefuseClose);
}

void RunWindow::quitAsked(int code) {
    feed(RunEvent::quitAsked(code));
}

void RunWindow::sessionEnding() {
    feed(RunEvent::of(K::SessionEnding));
}

void RunWindow::ended(bool failed) {
    feed(RunEvent::ended(failed));
}

void RunWindow::endBoxAnswered() {
    feed(RunEvent::of(K::EndBoxAnswered));
}

} // namespace jr::uimodel
