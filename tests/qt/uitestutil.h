// Helpers for widget tests: answering modal boxes when they open.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace jrtest {

// Answers the modal boxes a test expects. Pollers belong to the answerer and die with it, so
// none outlives its test; a box the answer left open is closed, so a failed check inside an
// answer never leaves exec() waiting.
class ModalAnswerer {
  public:
    ModalAnswerer() = default;
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // Calls act with the next modal window once it is open; polls, so it never waits blindly.
    // A box that is expected and does not open within timeoutMs fails the test, saying so; the
    // poller then closes every box that opens after all, so that no exec() waits for ever.
    void next(std::function<void(QWidget*)> act, int timeoutMs = 30000, bool expected = true) {
        auto* timer = new QTimer(&owner_);
        auto elapsed = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, act, elapsed, timeoutMs, expected] {
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            *elapsed += 10;
            const bool open = modal && modal->isVisible();
            if (*elapsed > timeoutMs && expected) {
                if (*elapsed - 10 <= timeoutMs)
                    QTest::qFail(
                        qPrintable(QStringLiteral("no box opened within %1 ms").arg(timeoutMs)),
                        __FILE__, __LINE__);
                if (open)
                    modal->close();
                if (*elapsed > 2 * timeoutMs) {
                    timer->stop();
                    timer->deleteLater();
                }
                return;
            }
            if (!open && *elapsed <= timeoutMs)
                return;
            timer->stop();
            timer->deleteLater();
            if (!modal)
                return;
            ++opened_;
            act(modal);
            if (modal && modal->isVisible() && QApplication::activeModalWidget() == modal)
                modal->close();
        });
        timer->start(10);
    }

    // How many boxes opened while an answer was waiting.
    int opened() const { return opened_; }

  private:
    QObject owner_;
    int opened_ = 0;
};

} // namespace jrtest
