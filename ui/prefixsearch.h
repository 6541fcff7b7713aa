// Typing in a list searches by prefix: quick keys extend it, a pause starts anew, Backspace
// takes the last character back.
#pragma once

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <functional>

namespace jr::ui {

class PrefixSearch {
  public:
    static constexpr qint64 kIntervalMs = 500;

    // The clock is replaceable so that tests need not sleep.
    explicit PrefixSearch(std::function<qint64()> now = nullptr) : now_(std::move(now)) {
        if (!now_) {
            timer_.start();
            now_ = [this] { return timer_.elapsed(); };
        }
    }

    // Returns true when the key changed the prefix; prefix() then holds the new one.
    bool feed(const QKeyEvent& event) {
        const qint64 t = now_();
        const bool quick = last_ >= 0 && t - last_ < kIntervalMs;
        if (event.key() == Qt::Key_Backspace) {
            if (!quick)
                prefix_.clear();
            prefix_.chop(1);
            last_ = t;
            return true;
        }
        const QString text = event.text();
        if (text.isEmpty() || !text.at(0).isPrint() ||
            (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        if (!quick)
            prefix_.clear();
        prefix_ += text;
        last_ = t;
        return true;
    }
    const QString& prefix() const { return prefix_; }

  private:
    std::function<qint64()> now_;
    QElapsedTimer timer_;
    QString prefix_;
    qint64 last_ = -1;
};

} // namespace jr::ui
