// What the chooser's lists ask of the window that owns the chooser, and how they turn Qt's keys
// into the chooser's.
#pragma once

#include "folders.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <functional>
#include <optional>
#include <string>

namespace jr::ui {

using uimodel::ChooserChange;
using ChooserWindow = uimodel::ChooserWindow<PosixChooser>;

// A key as the chooser's lists take it: a key that moves, with its modifiers.
inline std::optional<uimodel::ListKey> listKeyOf(const QKeyEvent& event) {
    using uimodel::ListKey;
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    switch (event.key()) {
    case Qt::Key_Up:
        return ListKey::Up;
    case Qt::Key_Down:
        return ListKey::Down;
    case Qt::Key_PageUp:
        return ListKey::PageUp;
    case Qt::Key_PageDown:
        return ListKey::PageDown;
    case Qt::Key_Home:
        return ListKey::Home;
    case Qt::Key_End:
        return ListKey::End;
    case Qt::Key_Space:
        if (ctrl)
            return ListKey::Space;
        break;
    case Qt::Key_A:
        if (ctrl)
            return ListKey::SelectAll;
        break;
    default:
        break;
    }
    return std::nullopt;
}

inline uimodel::Modifiers modifiersOf(Qt::KeyboardModifiers held) {
    return {(held & Qt::ControlModifier) != 0, (held & Qt::ShiftModifier) != 0};
}

// What a key types for the search by name: its text, or a Backspace; nothing for a key with
// Ctrl or Alt, whose text is a command's.
struct TypedKey {
    std::u16string text;
    bool backspace = false;
};
inline std::optional<TypedKey> typedKeyOf(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace)
        return TypedKey{{}, true};
    if (event.text().isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return std::nullopt;
    return TypedKey{event.text().toStdU16String(), false};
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
