// The progress box and the window's loop while a run works.
#include "progressform.h"

#include "windowfont.h"

#include "uimodel/progressbox.h"
#include "uimodel/runview.h"
#include "uimodel/texts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace jr::ui {

namespace {

// Keeps the window responding while a run works, by turning a local event loop inside watch.
// Notices of progress are queued to the window's thread, where takeProgress reads the run's state
// and passes it to the state machine in uimodel::RunWindow. The machine's answers come back as
// effects, and carryOut blocks input, shows or removes the box, stops the run or ends the loop.
// The box decides nothing itself: its button, Esc and closing it emit stopAsked, and it stays open
// until the effect that removes it. run_ and loop_ are set only while watch is active.
void place(QWidget* w, const uimodel::Rect& r) {
    w->setGeometry(r.left, r.top, r.width, r.height);
}

// Input that would reach the window's controls.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    // Painting, mouse moves and close requests come here, so the window goes on drawing and can
    // still be asked to close.
    default:
        return false;
    }
}

} // namespace

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TProgressForm"));
    setWindowModality(Qt::ApplicationModal);
    setFont(windowFont());
    setFixedSize(uimodel::kProgressClient.width, uimodel::kProgressClient.height);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("Name"));
    name_->setTextFormat(Qt::PlainText);
    place(name_, uimodel::kProgressName);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("Bar"));
    bar_->setTextVisible(false);
    place(bar_, uimodel::kProgressBar);
    stop_ = new QPushButton(QString::fromUtf16(uimodel::kStopCaption), this);
    stop_->setObjectName(QStringLiteral("Stop"));
    // Keeps QDialog from making this the default button, which Enter would press from anywhere in
    // the box.
    stop_->setAutoDefault(false);
    place(stop_, uimodel::kProgressButton);
    connect(stop_, &QPushButton::clicked, this, &TProgressForm::askStop);
    stop_->setFocus(Qt::OtherFocusReason);
}

void TProgressForm::draw(const uimodel::RunView& view) {
    setWindowTitle(QString::fromStdU16String(view.caption()));
    const uimodel::BarPosition at = view.bar();
    // The range goes first because QProgressBar ignores a value outside it: moving from 5 of 10 to
    // 20 of 50, the 20 would be lost against the old range. A range of 0 makes Qt draw a busy bar.
    bar_->setRange(0, at.range);
    bar_->setValue(at.value);
    name_->setText(QString::fromUtf8(view.name()));
    stop_->setEnabled(view.stopEnabled());
}

void TProgressForm::askStop() {
    emit stopAsked();
}

// QDialog::reject is left out on purpose of the flow: it would hide the box while the run still
// works.
void TProgressForm::reject() {
    askStop();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    event->ignore(); // the box goes when the run has ended
    askStop();
}

void TProgressForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!centred_) {
        centred_ = true;
        const QScreen* s = parentWidget() && parentWidget()->screen()
                               ? parentWidget()->screen()
                               : QGuiApplication::primaryScreen();
        if (s) {
            const QRect frame = frameGeometry();
            move(s->geometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
    }
}

WindowRunWatcher::WindowRunWatcher(QWidget* window) : QObject(window), window_(window) {
    // A session that ends waits for the picture being written, never cuts it.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { sessionEnding(); });
}

// Whichever thread calls this, takeProgress runs on the thread this object lives in. A call
// delivered after watch has returned finds run_ null and does nothing.
void WindowRunWatcher::changed() {
    QMetaObject::invokeMethod(
        this, [this] { takeProgress(); }, Qt::QueuedConnection);
}

bool WindowRunWatcher::watch(BackgroundRun& run) {
    run_ = &run;
    const RunProgress p = run.progress();
    started(p.written, p.total, p.name);
    QEventLoop loop;
    loop_ = &loop;
    QTimer delay;
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, [this] { delayPassed(); });
    delay.start(uimodel::kProgressDelayMs);
    takeProgress(); // a run that has ended already needs no loop
    // The check is needed as well as the call above: a quit sent before exec starts has no effect,
    // so a run already ended would leave the loop turning.
    if (view().running())
        loop.exec();
    delay.stop();
    // The loop dies with this call and the run belongs to the caller; once the pointers are null,
    // late notices and effects pass them by.
    loop_ = nullptr;
    run_ = nullptr;
    return view().showsEndBox();
}

// Reads the run's present state instead of receiving it with the notice, so several queued notices
// do no harm by arriving late: each shows the newest counts.
void WindowRunWatcher::takeProgress() {
    if (!run_)
        return;
    const RunProgress p = run_->progress();
    progressed(p.written, p.total, p.name);
    if (run_->finished())
        ended(run_->failed());
}

void WindowRunWatcher::carryOut(uimodel::RunEffect effect) {
    using E = uimodel::RunEffect;
    switch (effect) {
    case E::BlockInput:
        // Installed on the application, the filter sees events before any widget does, the
        // window's child controls included.
        qApp->installEventFilter(this);
        break;
    case E::UnblockInput:
        qApp->removeEventFilter(this);
        break;
    case E::ShowBox:
        box_ = new TProgressForm(window_);
        connect(box_, &TProgressForm::stopAsked, this, [this] { stopAsked(); });
        // Drawn before it is shown, so that it never appears empty. show returns at once, and the
        // loop in watch serves the box.
        box_->draw(view());
        box_->show();
        break;
    case E::DrawBox:
        // Progress can arrive while no box is open, for instance before the delay has passed.
        if (box_)
            box_->draw(view());
        break;
    case E::RemoveBox:
        if (box_) {
            box_->hide();
            // Deleting the form clears the guarded pointer, so box() returns null from here on.
            delete box_;
        }
        break;
    case E::StopRun:
        if (run_)
            run_->stop();
        break;
    case E::WaitForRun:
        if (run_)
            run_->wait();
        break;
    case E::EndLoop:
        if (loop_)
            loop_->quit();
        break;
    case E::CloseWindow:
        // Queued, so that the window closes from the event loop and not in the middle of the
        // present call. It passes through the window's closeEvent, which asks closeAsked again.
        QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
        break;
    case E::TaskbarProgress: // the desktops keep no progress in a taskbar entry
    case E::TaskbarError:
    case E::TaskbarClear:
    case E::RefuseClose: // the caller's to carry out
    case E::RepostQuit:  // no quit message reaches a Qt program's loop
        break;
    }
}

bool WindowRunWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Until the box covers it, the window takes nothing in: the run reads nothing from it.
    if (isInput(event->type()) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // The progress box is a window of its own, so a click on its button passes, while one on a
        // control of the main window is swallowed.
        if (w->window() == window_)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace jr::ui
