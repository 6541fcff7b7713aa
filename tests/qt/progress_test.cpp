// A run from the window as its user meets it, headless: a short run shows no progress box; a
// long one shows the count in the box's caption while the window's thread keeps answering, and
// the box's button, Esc, closing the box and closing the window stop it after the picture being
// written, and the session's end waits for that picture before it lets the session go. A run is
// long because each picture waits at a gate the test opens (the fault shim,
// preloaded), not because the pictures are large: it is long on any machine.
#include "application.h"
#include "filelistbox.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "progressform.h"
#include "spinedit.h"
#include "testkit.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSessionManager>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <thread>

#include <dlfcn.h>
#include <functional>

using namespace jr::ui;
using jrtest::TempDir;

namespace {

struct MainWindowGuard {
    explicit MainWindowGuard(QWidget* w) { setMainWindow(w); }
    ~MainWindowGuard() { setMainWindow(nullptr); }
};

// Every picture selected, both limits set to limit.
void selectAllWithin(TForm1& form, const QString& limit) {
    form.FileListBox1->SelectAllNames();
    form.SpinEdit1->SetText(limit);
    form.SpinEdit2->SetText(limit);
}

// How many files the shim has seen renamed into place in this process.
int renamedSoFar() {
    using Count = int (*)();
    const auto count = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "jrRenamedSoFar"));
    return count ? count() : -1;
}

// Whether the run's writer waits at the shim's gate now.
bool heldAtGate() {
    using Held = int (*)();
    const auto held = reinterpret_cast<Held>(::dlsym(RTLD_DEFAULT, "jrHeldAtGate"));
    return held && held() != 0;
}

// Lets `pictures` more pictures be written than had been when the test started; the gate is
// closed at the start of each test.
int gateBase = 0;
void openGate(int pictures) {
    const QByteArray gate = qgetenv("JR_WRITE_GATE");
    QVERIFY2(!gate.isEmpty() && renamedSoFar() >= 0,
             "no write gate: the test runs with the fault shim preloaded");
    std::ofstream(gate.toStdString(), std::ios::trunc) << gateBase + pictures;
}
constexpr int kAll = 1000000;
constexpr int kStepBoundMs = 30000;

// The count in a progress caption, or -1.
int countIn(const QString& caption) {
    const auto m = QRegularExpression(QString::fromUtf8("^Изменено рисунков: (\\d+) из (\\d+)$"))
                       .match(caption);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// What a run looked like from the window: the progress captions seen, the box that ended it,
// and the longest the window's thread went without running a timer of its own.
struct Seen {
    QStringList captions;
    QString endBox;
    int longestGapMs = 0;
    bool boxAppeared = false;
    int boxAfterMs = -1;
};

// Confirms the run, lets one picture through once the progress box shows, lets `stop` act on
// the box once it shows a count of one or more and then every picture through (none given:
// every picture goes through once the box shows), and answers the box that ends the run.
Seen runFromTheWindow(TForm1& form, const std::function<void(TProgressForm*)>& stop) {
    Seen seen;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            seen.longestGapMs = std::max(seen.longestGapMs, int(sinceTick.elapsed()));
        sinceTick.restart();
    });
    bool stopped = false;
    // What the run is waited for next; past a bound it fails the test saying so, and every
    // picture and every box is let go so that the run ends and the test with it.
    const char* waitingFor = "the confirmation box";
    QElapsedTimer sinceStep;
    sinceStep.start();
    bool gaveUp = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!gaveUp && sinceStep.elapsed() > kStepBoundMs) {
            gaveUp = true;
            QTest::qFail(qPrintable(QStringLiteral("waited %1 s for %2; the box open: \"%3\"")
                                        .arg(kStepBoundMs / 1000)
                                        .arg(QString::fromUtf8(waitingFor))
                                        .arg(modal ? modal->windowTitle() : QString())),
                         __FILE__, __LINE__);
            openGate(kAll);
        }
        if (gaveUp) {
            if (modal)
                modal->close();
            return;
        }
        if (!modal || !modal->isVisible())
            return;
        if (modal->windowTitle() == QLatin1String("Confirm") && !clock.isValid()) {
            waitingFor = "the progress box";
            sinceStep.restart();
            clock.start();
            ticker.start(10);
            QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
        } else if (auto* box = qobject_cast<TProgressForm*>(modal)) {
            if (!seen.boxAppeared) {
                seen.boxAfterMs = int(clock.elapsed());
                openGate(stop ? 1 : kAll);
                waitingFor = stop ? "a count of one or more" : "the box that ends the run";
                sinceStep.restart();
            }
            seen.boxAppeared = true;
            if (seen.captions.isEmpty() || seen.captions.back() != box->windowTitle())
                seen.captions << box->windowTitle();
            if (stop && !stopped && countIn(box->windowTitle()) >= 1) {
                stopped = true;
                stop(box);
                openGate(kAll); // the picture being written goes on to its end
                waitingFor = "the run's end";
                sinceStep.restart();
            }
        } else if (auto* message = modal->findChild<QLabel*>(QStringLiteral("Message"))) {
            seen.endBox = modal->windowTitle() + ":" + message->text();
            QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
        }
    });
    poll.start(5);
    form.Button1Click();
    return seen;
}

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup() { openGate(kAll); }
    void shortRunShowsNoBox();
    void longRunCountsAndStops_data();
    void longRunCountsAndStops();
    void closingTheWindowStopsTheRunAndCloses();
    void sessionEndWaitsForThePictureBeingWritten();
    void runThatEndedWhileTheWindowWasBusyShowsNoBox();

  private:
    // n small pictures, each of which waits at the gate to be written.
    void makePictures(int n);
    bool resized(int i) const;
    bool untouched(int i) const;
    int entries() const;

    std::unique_ptr<TempDir> dir_;
    std::vector<uint8_t> picture_;
    int count_ = 0;
};

void ProgressTest::init() {
    dir_ = std::make_unique<TempDir>();
    gateBase = renamedSoFar();
    openGate(0);
}

void ProgressTest::makePictures(int n) {
    jr::testkit::Fixture fixture;
    fixture.width = 80;
    fixture.height = 60;
    fixture.pixel = jr::testkit::cameraLike;
    picture_ = jr::testkit::makeJpeg(fixture);
    for (int i = 0; i < n; ++i)
        jrtest::writeBytes(dir_->file(QString::asprintf("p%02d.jpg", i).toStdString()), picture_);
    count_ = n;
}

bool ProgressTest::resized(int i) const {
    const auto bytes =
        jrtest::readBytes(dir_->file(QString::asprintf("p%02d.jpg", i).toStdString()));
    return bytes != picture_ && jr::testkit::decodeRgb(bytes).width == 400;
}

bool ProgressTest::untouched(int i) const {
    return jrtest::readBytes(dir_->file(QString::asprintf("p%02d.jpg", i).toStdString())) ==
           picture_;
}

int ProgressTest::entries() const {
    return int(std::distance(std::filesystem::directory_iterator(dir_->path()),
                             std::filesystem::directory_iterator{}));
}

void ProgressTest::shortRunShowsNoBox() {
    makePictures(1);
    openGate(kAll);
    TForm1 form(QString::fromStdString(dir_->path().string()));
    MainWindowGuard guard(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    selectAllWithin(form, QStringLiteral("200"));
    const Seen seen = runFromTheWindow(form, {});
    QVERIFY(!seen.boxAppeared);
    QCOMPARE(seen.endBox, QString::fromUtf8("Information:Изменение размера завершено."));
}

void ProgressTest::longRunCountsAndStops_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Остановить") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("closing the box") << 2;
}

void ProgressTest::longRunCountsAndStops() {
    QFETCH(int, how);
    makePictures(60);
    TForm1 form(QString::fromStdString(dir_->path().string()));
    MainWindowGuard guard(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    selectAllWithin(form, QStringLiteral("400"));
    const Seen seen = runFromTheWindow(form, [how](TProgressForm* box) {
        if (how == 0)
            QTest::mouseClick(box->stopButton(), Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        QVERIFY(!box->stopButton()->isEnabled()); // taken: the run ends after this picture
    });
    QVERIFY(seen.boxAppeared);
    QVERIFY2(seen.boxAfterMs >= 450, qPrintable(QString::number(seen.boxAfterMs)));
    // The count rises in the caption, and the stop box says where it stopped.
    QVERIFY(!seen.captions.isEmpty());
    int last = -1;
    for (const QString& caption : seen.captions) {
        const int n = countIn(caption);
        QVERIFY2(n >= last && caption.endsWith(QStringLiteral(" из 60")), qPrintable(caption));
        last = n;
    }
    QVERIFY(last >= 1);
    const auto m =
        QRegularExpression(QString::fromUtf8("^Information:Изменение размера остановлено\\. "
                                             "Изменено рисунков: (\\d+) из 60\\.$"))
            .match(seen.endBox);
    QVERIFY2(m.hasMatch(), qPrintable(seen.endBox));
    const int written = m.captured(1).toInt();
    QVERIFY(written >= last && written < 60);
    for (int i = 0; i < 60; ++i)
        QVERIFY2(resized(i) == (i < written), qPrintable(QString::number(i)));
    QCOMPARE(entries(), 60);
    // The window's thread ran its own timer all along: never a gap a user would see.
    qInfo("longest gap of the window's thread: %d ms", seen.longestGapMs);
    QVERIFY2(seen.longestGapMs < 1000, qPrintable(QString::number(seen.longestGapMs)));
}

void ProgressTest::closingTheWindowStopsTheRunAndCloses() {
    makePictures(60);
    TForm1 form(QString::fromStdString(dir_->path().string()));
    MainWindowGuard guard(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    selectAllWithin(form, QStringLiteral("400"));
    const Seen seen = runFromTheWindow(form, [&](TProgressForm*) { form.close(); });
    QVERIFY(seen.endBox.isEmpty()); // no box once the window is closing
    QTRY_VERIFY(!form.isVisible()); // the last window: the program ends as after any close
    int written = 0;
    while (written < 60 && resized(written))
        ++written;
    QVERIFY(written >= 1 && written < 60);
    for (int i = written; i < 60; ++i)
        QVERIFY(untouched(i));
}

// The session manager's commit request in the middle of a picture's write: the window's thread
// does not return to the session manager until that picture is whole and the run has ended, and
// then the window closes without a box. The picture's write is held at the gate, which a thread
// of the test opens only a while after the request came.
void ProgressTest::sessionEndWaitsForThePictureBeingWritten() {
    makePictures(60);
    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    TForm1 form(QString::fromStdString(dir_->path().string()));
    MainWindowGuard guard(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    selectAllWithin(form, QStringLiteral("400"));
    bool asked = false, beingWritten = false;
    bool wholeOnReturn = false, restUntouched = false;
    const Seen seen = runFromTheWindow(form, [&](TProgressForm*) {
        asked = true;
        // p00 is in place; p01's write waits at the gate, its new bytes beside it.
        for (int i = 0; i < 2000 && !beingWritten; ++i) {
            beingWritten = resized(0) && heldAtGate() && entries() > 60;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!beingWritten)
            return;
        const std::string gate = qgetenv("JR_WRITE_GATE").toStdString();
        const int all = gateBase + kAll;
        std::thread opener([gate, all] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::ofstream(gate, std::ios::trunc) << all;
        });
        emit qApp->commitDataRequest(*manager);
        // Back with the session manager: what a kill right now would leave, no temporary file
        // of a later picture either.
        wholeOnReturn = resized(0) && resized(1);
        restUntouched = entries() == 60;
        for (int i = 2; i < 60; ++i)
            restUntouched = restUntouched && untouched(i);
        opener.join();
    });
    QVERIFY(asked);
    QVERIFY2(beingWritten, "the second picture's write never began");
    QVERIFY2(wholeOnReturn, "the session was let go before the picture being written was whole");
    QVERIFY(restUntouched);
    QVERIFY(seen.endBox.isEmpty()); // no box once the session ends
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(resized(1));
    for (int i = 2; i < 60; ++i)
        QVERIFY(untouched(i));
}

// The window's thread is busy past the box's delay while the run's last picture is written: the
// run has ended before the window takes its next event, and no box shows after it.
void ProgressTest::runThatEndedWhileTheWindowWasBusyShowsNoBox() {
    makePictures(1);
    TForm1 form(QString::fromStdString(dir_->path().string()));
    MainWindowGuard guard(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    selectAllWithin(form, QStringLiteral("400"));
    // Every show of a progress box, however soon it goes again.
    struct Shows : QObject {
        int boxes = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            boxes += e->type() == QEvent::Show && qobject_cast<TProgressForm*>(o) != nullptr;
            return false;
        }
    } shows;
    qApp->installEventFilter(&shows);
    bool confirmed = false, busied = false, boxSeen = false, written = false;
    QString endBox;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        boxSeen = boxSeen || qobject_cast<TProgressForm*>(modal) != nullptr;
        if (modal && modal->windowTitle() == QLatin1String("Confirm")) {
            confirmed = true;
            QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
        } else if (confirmed && !busied) {
            // Inside the run's loop: the picture goes through, and the thread stays busy
            // until it is written and the delay has long passed.
            busied = true;
            QElapsedTimer busy;
            busy.start();
            openGate(kAll);
            while (busy.elapsed() < 30000 && !(written = renamedSoFar() > gateBase))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        } else if (modal && modal->findChild<QLabel*>(QStringLiteral("Message"))) {
            endBox = modal->findChild<QLabel*>(QStringLiteral("Message"))->text();
            QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
        }
    });
    poll.start(5);
    form.Button1Click();
    qApp->removeEventFilter(&shows);
    boxSeen = boxSeen || shows.boxes > 0;
    QVERIFY(busied);
    QVERIFY2(!boxSeen, "the progress box showed after the run had ended");
    QVERIFY2(written, "the picture was not written while the window was busy");
    QCOMPARE(endBox, QString::fromUtf8("Изменение размера завершено."));
}

QTEST_MAIN(ProgressTest)
#include "progress_test.moc"
