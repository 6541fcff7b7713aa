// Start-up, the guarded message loop, the error display and the start-up error box.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace jr::ui {

// The application object: every event is delivered under a guard that sends an escaping error
// to the error display and lets the loop carry on.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    const QString& Title() const { return title_; }

  private:
    QString title_;
};

// Hints show after the pointer has rested 500 ms on a control.
void installHintTiming();

// The text the error display shows: the message, with "." appended after a character whose code
// is greater than that of ".".
QString errorDisplayText(const QString& message);

// Shows the error's message in the error box, then gives the focus back.
void showException(const std::exception& error);

// Runs f, and shows any error that escapes it in the error display; for Qt signal handlers,
// whose errors must not cross Qt's frames.
void guarded(const std::function<void()>& f);

// Text of the start-up error box.
QString startupErrorText(const QString& className, const QString& module, quintptr address,
                         const QString& message);

// The whole process: start-up, the main window made by createWindow, the loop, shut-down.
// Returns the exit code: 0 after the main window closed, 1 after an error during start-up.
int runApplication(char* programName, const std::function<QWidget*()>& createWindow);

} // namespace jr::ui
