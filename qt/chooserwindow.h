// What the chooser's lists ask of the window that owns the chooser, and how they turn Qt's keys
// into the chooser's.
#pragma once

#include "folders.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <functional>
#include <string>

namespace jr::ui {

using uimodel::ChooserChange;
using ChooserWindow = uimodel::ChooserWindow<PosixChooser>;

// A key of Qt's as the chooser's lists receive it.
inline uimodel::Key keyOf(int key) {
    using uimodel::Key;
    switch (key) {
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_PageUp:
        return Key::PageUp;
    case Qt::Key_PageDown:
        return Key::PageDown;
    case Qt::Key_Home:
        return Key::Home;
    case Qt::Key_End:
        return Key::End;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_A:
        return Key::A;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::Enter;
    default:
        return Key::Other;
    }
}

// X11 reports AltGr as a level of its own (Mode_switch), never as Ctrl with Alt.
inline uimodel::Modifiers modifiersOf(Qt::KeyboardModifiers held) {
    return {(held & Qt::ControlModifier) != 0, (held & Qt::ShiftModifier) != 0,
            (held & (Qt::AltModifier | Qt::MetaModifier)) != 0,
            (held & Qt::GroupSwitchModifier) != 0};
}

// The search's clock, replaceable so that tests need not sleep.
class SearchClock {
  public:
    SearchClock() { timer_.start(); }
    void set(std::function<qint64()> now) { now_ = std::move(now); }
    qint64 now() const { return now_ ? now_() : timer_.elapsed(); }

  private:
    QElapsedTimer timer_;
    std::function<qint64()> now_;
};

} // namespace jr::ui
