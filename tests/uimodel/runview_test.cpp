// The run's state machine: each sequence of events a window meets during a run, with what the
// window must do for each event, in order. Built for Linux and for Windows.
#include "uimodel/runview.h"
#include "uimodel/runwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace jr::uimodel;

namespace {

using E = RunEffect;
using K = RunEvent::Kind;

// The effects list is compared whole, so a missing, extra or reordered effect fails the step, and
// an empty list means the event must cause nothing at all.
struct Step {
    RunEvent event;
    RunEffects effects;
};

RunEvent start() {
    return RunEvent::started(0, 5, "a.jpg");
}
RunEvent delay() {
    return RunEvent::of(K::DelayPassed);
}
// The total of 5 matches the one in start(), so a sequence reads as one run whose count only moves
// forward.
RunEvent progress(int written) {
    return RunEvent::progressed(written, 5, "b.jpg");
}
RunEvent stop() {
    return RunEvent::of(K::StopAsked);
}
RunEvent closing() {
    return RunEvent::of(K::CloseAsked);
}
RunEvent session() {
    return RunEvent::of(K::SessionEnding);
}
// A failed end swaps TaskbarClear for TaskbarError, but only while the window stays open: after a
// close was asked, end(true) still expects TaskbarClear followed by CloseWindow, with no end box
// to show the error in.
RunEvent end(bool failed = false) {
    return RunEvent::ended(failed);
}
RunEvent answered() {
    return RunEvent::of(K::EndBoxAnswered);
}

// The name is what a failure prints, so it tells the rule the steps check.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    // The phase after the final step only; the phases in between are not compared here. A run that
    // ends normally rests in Ended until EndBoxAnswered brings it to Idle, while a run the window
    // was closed on goes straight to Idle.
    RunPhase last;
};

// Several effects depend on what came before. A count before DelayPassed draws nothing, since
// there is no box yet, and RemoveBox is expected only where ShowBox came first. StopRun comes once
// per run, whichever of stop, close, quit or session end asks first. A delay that passes after the
// end must not bring up a box.
const Sequence kSequences[] = {
    {"a short run: the end before the delay",
     {{start(), {E::BlockInput}},
      {end(), {E::UnblockInput, E::EndLoop, E::TaskbarClear}},
      {delay(), {}},
      {answered(), {E::TaskbarClear}}},
     RunPhase::Idle},
    {"a long run: the box after the delay, drawn as it goes, gone at the end",
     {{start(), {E::BlockInput}},
      {progress(1), {}},
      {delay(), {E::ShowBox, E::DrawBox, E::TaskbarProgress}},
      {progress(2), {E::DrawBox, E::TaskbarProgress}},
      {end(), {E::UnblockInput, E::RemoveBox, E::EndLoop, E::TaskbarClear}}},
     RunPhase::Ended},
    {"stopped from the box: once, then it ends after the picture being written",
     {{start(), {E::BlockInput}},
      {delay(), {E::ShowBox, E::DrawBox, E::TaskbarProgress}},
      {stop(), {E::StopRun, E::DrawBox}},
      {stop(), {}},
      {progress(3), {E::DrawBox, E::TaskbarProgress}},
      {end(), {E::UnblockInput, E::RemoveBox, E::EndLoop, E::TaskbarClear}},
      {answered(), {E::TaskbarClear}}},
     RunPhase::Idle},
    {"an error after a stop is shown as ever, the taskbar in its error state until answered",
     {{start(), {E::BlockInput}},
      {delay(), {E::ShowBox, E::DrawBox, E::TaskbarProgress}},
      {stop(), {E::StopRun, E::DrawBox}},
      {end(true), {E::UnblockInput, E::RemoveBox, E::EndLoop, E::TaskbarError}},
      {answered(), {E::TaskbarClear}}},
     RunPhase::Idle},
    {"closed before the box: refused, the run stops, the window closes once it has ended",
     {{start(), {E::BlockInput}},
      {closing(), {E::RefuseClose, E::StopRun}},
      {closing(), {E::RefuseClose}},
      {delay(), {E::ShowBox, E::DrawBox, E::TaskbarProgress}},
      {end(), {E::UnblockInput, E::RemoveBox, E::EndLoop, E::TaskbarClear, E::CloseWindow}},
      {closing(), {}}},
     RunPhase::Idle},
    {"closed after a stop: no second stop, and no end box",
     {{start(), {E::BlockInput}},
      {delay(), {E::ShowBox, E::DrawBox, E::TaskbarProgress}},
      {stop(), {E::StopRun, E::DrawBox}},
      {closing(), {E::RefuseClose}},
      {end(true), {E::UnblockInput, E::RemoveBox, E::EndLoop, E::TaskbarClear, E::CloseWindow}}},
     RunPhase::Idle},
    {"the session ends during a run: it waits for the picture being written, then the window "
     "closes",
     {{start(), {E::BlockInput}},
      {delay(), {E::ShowBox, E::DrawBox, E::TaskbarProgress}},
      {session(), {E::StopRun, E::DrawBox, E::WaitForRun}},
      {end(), {E::UnblockInput, E::RemoveBox, E::EndLoop, E::TaskbarClear, E::CloseWindow}}},
     RunPhase::Idle},
    {"a quit message during a run: held back until the run has ended, then asked again",
     {{start(), {E::BlockInput}},
      {RunEvent::quitAsked(7), {E::StopRun, E::WaitForRun, E::EndLoop}},
      {end(), {E::UnblockInput, E::EndLoop, E::TaskbarClear, E::CloseWindow, E::RepostQuit}}},
     RunPhase::Idle},
    {"without a run nothing holds a close, a quit or the session's end",
     {{closing(), {}}, {RunEvent::quitAsked(0), {}}, {session(), {}}, {stop(), {}}, {end(), {}}},
     RunPhase::Idle},
};

} // namespace

TEST(RunView, EachSequenceOfEventsGivesItsEffectsInOrder) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.name);
        // A fresh view for each sequence, so no phase or count leaks from one into the next.
        RunView view;
        int i = 0;
        for (const Step& step : s.steps) {
            // Counts from 0, so "event 2" in a failure is the third step of the sequence.
            SCOPED_TRACE("event " + std::to_string(i++));
            // The call both moves the view on and returns the effects, so it must run exactly once
            // per step. A mismatch does not stop the loop; later failures in the same sequence may
            // just follow from the first.
            EXPECT_EQ(view.on(step.event), step.effects);
        }
        EXPECT_EQ(view.phase(), s.last);
    }
}

// What the shells ask of it between the events: whether the loop goes on, the stop button, the
// end box, the quit to ask again.
TEST(RunView, AnswersWhatTheShellsAsk) {
    RunView view;
    EXPECT_FALSE(view.running());
    view.on(start());
    EXPECT_TRUE(view.running());
    // Stopping is already allowed before the delay has passed and the box is shown.
    EXPECT_TRUE(view.stopEnabled());
    view.on(delay());
    EXPECT_TRUE(view.boxShown());
    view.on(stop());
    EXPECT_FALSE(view.stopEnabled());
    // Asking to stop disables the button but does not end the run; only the ended event does.
    EXPECT_TRUE(view.running());
    view.on(end());
    EXPECT_FALSE(view.running());
    EXPECT_FALSE(view.boxShown());
    EXPECT_TRUE(view.showsEndBox());

    RunView closed;
    closed.on(start());
    closed.on(RunEvent::quitAsked(3));
    closed.on(end());
    // The window closes itself after a quit, so there is no end box to wait for.
    EXPECT_FALSE(closed.showsEndBox());
    EXPECT_EQ(closed.quitCode(), 3);
}

// The box draws the count it was last told; a run of no pictures stands full.
TEST(RunView, DrawsTheLastCount) {
    RunView view;
    EXPECT_EQ(view.bar().value, 1);
    EXPECT_EQ(view.bar().range, 1);
    view.on(RunEvent::started(0, 40, "p00.jpg"));
    // No DelayPassed has come, so the box is not shown, yet the view must keep the count for when
    // it is first drawn.
    view.on(RunEvent::progressed(3, 40, "p03.jpg"));
    EXPECT_EQ(view.caption(), u"Изменено рисунков: 3 из 40");
    EXPECT_EQ(view.bar().value, 3);
    EXPECT_EQ(view.bar().range, 40);
    EXPECT_EQ(view.name(), "p03.jpg");
}

namespace {

// What both shells carry out: each event the window meets goes to the view, whose effects come
// to the shell one by one in order, with the view already in the phase they lead to.
class RecordedWindow : public RunWindow {
  public:
    std::vector<std::pair<RunEffect, RunPhase>> carried;

  private:
    // Reading phase() inside the call records the phase at the moment of handing over, which a
    // check after the event could not show.
    void carryOut(RunEffect effect) override { carried.push_back({effect, phase()}); }
};

TEST(RunWindow, HandsEachEffectOnInOrderAndAnswersTheClose) {
    RecordedWindow window;
    window.started(0, 5, "a.jpg");
    window.delayPassed();
    EXPECT_FALSE(window.closeAsked()) << "the run holds the window";
    EXPECT_EQ(window.phase(), RunPhase::Closing);
    // The run was already stopped by the close, so StopRun appears only once in the expected list;
    // the quit still adds the wait and the end of the loop.
    window.quitAsked(3);
    window.ended(false);
    const std::vector<std::pair<RunEffect, RunPhase>> expected = {
        {E::BlockInput, RunPhase::Working},  {E::ShowBox, RunPhase::Showing},
        {E::DrawBox, RunPhase::Showing},     {E::TaskbarProgress, RunPhase::Showing},
        {E::RefuseClose, RunPhase::Closing}, {E::StopRun, RunPhase::Closing},
        {E::DrawBox, RunPhase::Closing},     {E::WaitForRun, RunPhase::Closing},
        {E::EndLoop, RunPhase::Closing},     {E::UnblockInput, RunPhase::Idle},
        {E::RemoveBox, RunPhase::Idle},      {E::EndLoop, RunPhase::Idle},
        {E::TaskbarClear, RunPhase::Idle},   {E::CloseWindow, RunPhase::Idle},
        {E::RepostQuit, RunPhase::Idle},
    };
    EXPECT_EQ(window.carried, expected);
    EXPECT_EQ(window.view().quitCode(), 3);
    // Asked after the comparison above, so whatever this call carries out is not part of the
    // expected list.
    EXPECT_TRUE(window.closeAsked()) << "no run holds the window";
}

} // namespace
