// The progress box of a long run and the window's side of the run: the window stays alive while
// the run works on its own thread, and the box shows how far it is and stops it.
#pragma once

#include "run/batch.h"

#include "uimodel/runwindow.h"

#include <QDialog>
#include <QPointer>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace jr::ui {

// "Изменено рисунков: N из M" as its caption, the picture being resized, a bar and
// "Остановить"; Esc and closing it stop the run too.
class TProgressForm : public QDialog {
    Q_OBJECT
  public:
    explicit TProgressForm(QWidget* parent);
    // Draws what the run's view says: caption, bar, name and whether the button is enabled.
    void draw(const uimodel::RunView& view);

    QLabel* nameLabel() const { return name_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* stopButton() const { return stop_; }

  signals:
    void stopAsked();

  protected:
    void reject() override; // Esc
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void askStop();

    QLabel* name_;
    QProgressBar* bar_;
    QPushButton* stop_;
    bool centred_ = false;
};

// Keeps the window's thread alive for a run: feeds the run's state machine the events the
// window meets and carries out what it answers.
class WindowRunWatcher : public QObject, public RunWatcher, public uimodel::RunWindow {
    Q_OBJECT
  public:
    explicit WindowRunWatcher(QWidget* window);

    void changed() override;
    bool watch(BackgroundRun& run) override;

    // The box while it is open.
    TProgressForm* box() const { return box_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void carryOut(uimodel::RunEffect effect) override;
    // What the run shows now, and its end once it has ended.
    void takeProgress();

    QWidget* window_;
    BackgroundRun* run_ = nullptr; // the run being watched, for its stop, wait and progress
    QPointer<TProgressForm> box_;
    QEventLoop* loop_ = nullptr;
};

} // namespace jr::ui
