// The lists' prefix search fed with Qt's key events and clock.
#pragma once

#include "uimodel/prefixsearch.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <functional>

namespace jr::ui {

class KeySearch {
  public:
    // The clock is replaceable so that tests need not sleep.
    explicit KeySearch(std::function<qint64()> now = nullptr) : now_(std::move(now)) {
        if (!now_) {
            timer_.start();
            now_ = [this] { return timer_.elapsed(); };
        }
    }

    // Returns true when the key changed the prefix; prefix() then holds the new one.
    bool feed(const QKeyEvent& event) {
        const bool backspace = event.key() == Qt::Key_Backspace;
        const QString text = event.text();
        if (!backspace && (text.isEmpty() || !text.at(0).isPrint() ||
                           (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))))
            return false;
        rule_.feed(backspace, text.toStdU16String(), now_());
        prefix_ = QString::fromStdU16String(rule_.prefix());
        return true;
    }
    const QString& prefix() const { return prefix_; }

  private:
    std::function<qint64()> now_;
    QElapsedTimer timer_;
    uimodel::PrefixSearch rule_;
    QString prefix_;
};

} // namespace jr::ui
