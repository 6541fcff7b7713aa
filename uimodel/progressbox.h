// The progress box of a long run, the same in both shells: when it shows, its caption, its
// controls' places and what stops the run.
#pragma once

#include "uimodel/layout.h"

#include <string>
#include <utility>

namespace jr::uimodel {

// A run still working this long after it started shows the box; a shorter one shows none.
inline constexpr int kProgressDelayMs = 500;

// The box's client area and its controls, in pixels of a 96-DPI screen: the name of the picture
// being resized, a bar of the count, and the one button. The box is centred on the screen, as
// the message boxes are.
inline constexpr Rect kProgressClient{0, 0, 320, 99};
inline constexpr Rect kProgressName{12, 12, 296, 16};
inline constexpr Rect kProgressBar{12, 34, 296, 18};
inline constexpr Rect kProgressButton{122, 62, 75, 25};

// "Изменено рисунков: 12 из 240": written so far of those selected.
std::u16string progressCaption(int written, int total);

// The bar's position out of its range, the count itself: a run of no pictures stands full.
struct BarPosition {
    int value, range;
};
BarPosition progressBar(int written, int total);

// The window's side of a run while it works, the same in both shells: each feeds it its events
// and draws what it says. The box shows once the run has worked for the delay; the box's button,
// Esc and closing the box ask the run to stop, after which the button is disabled, since the run
// ends after the picture being written. A window closed during a run stops it too and closes
// once it has ended, with no box; a session that ends does the same and waits for the picture
// being written. An error the run ends in is shown as ever, after a stop too, unless the window
// is closing.
class RunView {
  public:
    void delayPassed() { delayPassed_ = true; }
    // The count so far of those chosen, and the picture being resized now (UTF-8).
    void progressed(int written, int total, std::string name) {
        written_ = written;
        total_ = total;
        name_ = std::move(name);
    }
    void stopAsked() { stopWanted_ = true; }
    void windowClosing() { stopWanted_ = closing_ = true; }
    void sessionEnding() {
        windowClosing();
        waitWanted_ = true;
    }
    void ended() { ended_ = true; }

    bool running() const { return !ended_; }
    bool boxShown() const { return delayPassed_ && !ended_; }
    bool stopEnabled() const { return !stopWanted_; }
    // The run is to stop after the picture being written.
    bool stopWanted() const { return stopWanted_; }
    // The window's thread waits for the run: the system leaves it no choice.
    bool waitWanted() const { return waitWanted_; }
    bool closing() const { return closing_; }
    // Once ended: the box that ends the run (done, stopped or the error), or the window closes.
    bool showsEndBox() const { return ended_ && !closing_; }
    bool closesWindow() const { return ended_ && closing_; }

    std::u16string caption() const { return progressCaption(written_, total_); }
    BarPosition bar() const { return progressBar(written_, total_); }
    const std::string& name() const { return name_; }

  private:
    int written_ = 0, total_ = 0;
    std::string name_;
    bool delayPassed_ = false, stopWanted_ = false, closing_ = false, waitWanted_ = false,
         ended_ = false;
};

} // namespace jr::uimodel
