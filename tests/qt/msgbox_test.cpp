// Message boxes, the error display and start-up, headless.
#include "application.h"
#include "base/errors.h"
#include "msgbox.h"
#include "uitestutil.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace jr::ui;
using jrtest::ModalAnswerer;

// Opens real message boxes, presses keys on them and compares what they returned, showed and did
// to the focus. A modal box holds up its caller, so a test queues an answer with ModalAnswerer
// first and then makes the call that opens the box; the answer runs from a timer inside the box's
// event loop and leaves what it saw in locals, which the test compares after the call returns.
// Layout and button rules are read from TMessageForm objects built directly, with no modal loop. A
// slot ending in _data fills the table its namesake runs through row by row. Exit codes are
// checked on a separate probe process.
class MsgBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void keysGiveResults_data();
    void keysGiveResults();
    void focusDefaultAndCancel();
    void longTextWrapsWithinHalfTheScreen();
    void focusReturnsAfterTheBox();
    void errorTextFullStop_data();
    void errorTextFullStop();
    void errorInHandlerReachesTheDisplay();
    void startupErrorText();
    void processExitCodes_data();
    void processExitCodes();
};

namespace {

// The answer has to be queued before messageDlg, which does not return until the box has closed.
// If act leaves the box open the answerer closes it, so the call still comes back. A confirmation
// gets Yes and No, other kinds a lone OK.
int runBox(MsgKind kind, const std::function<void(QWidget*)>& act) {
    const int buttons = kind == MsgKind::Confirmation ? (mbYes | mbNo) : mbOK;
    ModalAnswerer answer;
    answer.next(act);
    return messageDlg(QStringLiteral("text"), kind, buttons);
}

// Sends keys where a keyboard would, to the child that has the focus within the box, and to the
// box itself when no child has it.
QWidget* focused(QWidget* box) {
    return box->focusWidget() ? box->focusWidget() : box;
}

} // namespace

// Results are written as bare numbers, so a constant that changed its value would show here: 1 is
// OK, 2 the window closed, 6 Yes, 7 No. A key of 0 stands for closing the box without a key.
void MsgBoxTest::keysGiveResults_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result");
    const int confirm = int(MsgKind::Confirmation), info = int(MsgKind::Information);
    QTest::newRow("confirm Enter") << confirm << int(Qt::Key_Return) << 0 << 6;
    QTest::newRow("confirm Esc") << confirm << int(Qt::Key_Escape) << 0 << 7;
    QTest::newRow("confirm Y") << confirm << int(Qt::Key_Y) << 0 << 6;
    QTest::newRow("confirm N") << confirm << int(Qt::Key_N) << 0 << 7;
    QTest::newRow("confirm Alt+Y") << confirm << int(Qt::Key_Y) << int(Qt::AltModifier) << 6;
    QTest::newRow("confirm Alt+N") << confirm << int(Qt::Key_N) << int(Qt::AltModifier) << 7;
    // Closing the window differs from Esc: Esc takes the cancel button's result, 7 here, while
    // Alt+F4 and close() give 2.
    QTest::newRow("confirm Alt+F4") << confirm << int(Qt::Key_F4) << int(Qt::AltModifier) << 2;
    QTest::newRow("confirm close") << confirm << 0 << 0 << 2;
    QTest::newRow("info Enter") << info << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("info Esc") << info << int(Qt::Key_Escape) << 0 << 1;
    // The caption is "OK" with no ampersand, unlike "&Yes" and "&No", so no letter presses it.
    QTest::newRow("info O has no access letter") << info << int(Qt::Key_O) << 0 << -1;
    QTest::newRow("info close") << info << 0 << 0 << 2;
}

void MsgBoxTest::keysGiveResults() {
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    // Stays false in the rows that close the box, which agrees with their result of 2 not being
    // -1.
    bool openAfterKey = false;
    const int got = runBox(MsgKind(kind), [&](QWidget* box) {
        if (key == 0) {
            box->close();
            return;
        }
        QTest::keyClick(focused(box), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Has to be read between the two keys, since the Enter that follows closes the box in any
        // case.
        openAfterKey = box->isVisible();
        if (openAfterKey)
            QTest::keyClick(focused(box), Qt::Key_Return);
    });
    // -1: the key chose no button, the box stayed open until Enter chose OK.
    QCOMPARE(openAfterKey, result == -1);
    // For O on the information box the first key leaves it open, Enter then returns 1, and the
    // expected -1 is turned into that 1.
    QCOMPARE(got, result == -1 ? 1 : result);
}

void MsgBoxTest::focusDefaultAndCancel() {
    // Buttons come out in the order Yes, No, OK. Nothing is shown yet: captions, default and
    // cancel result are settled by the constructor.
    TMessageForm confirm(QStringLiteral("?"), MsgKind::Confirmation, mbYes | mbNo | mbOK, {});
    QCOMPARE(confirm.buttons().size(), size_t(3));
    QCOMPARE(confirm.buttons()[0]->text(), QStringLiteral("&Yes"));
    QCOMPARE(confirm.buttons()[1]->text(), QStringLiteral("&No"));
    QCOMPARE(confirm.buttons()[2]->text(), QStringLiteral("OK"));
    QCOMPARE(confirm.defaultButton(), confirm.buttons()[2]); // OK wins when present
    // Default and cancel are picked separately: Enter would give OK here while Esc still means No.
    QCOMPARE(confirm.cancelResult(), int(mrNo));
    QCOMPARE(confirm.windowTitle(), QStringLiteral("Confirm"));

    TMessageForm yesNo(QStringLiteral("?"), MsgKind::Confirmation, mbYes | mbNo, {});
    QCOMPARE(yesNo.defaultButton(), yesNo.buttons()[0]);
    QCOMPARE(yesNo.cancelResult(), int(mrNo));
    yesNo.show();
    // Positions and focus are compared after the window is exposed, when its layout has been
    // applied.
    QVERIFY(QTest::qWaitForWindowExposed(&yesNo));
    QCOMPARE(yesNo.focusWidget(), yesNo.buttons()[0]);
    // Buttons share one width and stand centred in a row.
    const auto* a = yesNo.buttons()[0];
    const auto* b = yesNo.buttons()[1];
    QCOMPARE(a->width(), b->width());
    QCOMPARE(a->y(), b->y());
    // The right margin is what remains after the last button: in a window 300 wide with a 75 wide
    // button at 155, it is 300 - 230 = 70, to be matched by the first button's x. Two pixels are
    // allowed for rounding.
    const int left = a->x(), right = yesNo.width() - (b->x() + b->width());
    QVERIFY2(std::abs(left - right) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
    // Centred on the screen.
    const QRect screen = yesNo.screen()->geometry();
    QVERIFY(std::abs(yesNo.frameGeometry().center().x() - screen.center().x()) <= 2);
    QVERIFY(std::abs(yesNo.frameGeometry().center().y() - screen.center().y()) <= 2);

    TMessageForm info(QStringLiteral("!"), MsgKind::Information, mbOK, {});
    QCOMPARE(info.windowTitle(), QStringLiteral("Information"));
    QCOMPARE(info.defaultButton(), info.buttons()[0]);
    // With one button, cancelling gives that button's result, which is why Esc on an information
    // box returns 1 in the key table.
    QCOMPARE(info.cancelResult(), int(mrOk));
}

void MsgBoxTest::longTextWrapsWithinHalfTheScreen() {
    const QString text = QString::fromUtf8(
        "Вы уверены что хотите изменить размер выделенных рисунков? Программа удаляет старые файлы "
        "и заменяет их новыми. Автор программы не несёт ответственности за необдуманное изменение "
        "размера. Продолжить?");
    TMessageForm box(text, MsgKind::Confirmation, mbYes | mbNo, {});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const int half = box.screen()->geometry().width() / 2;
    const QLabel* label = box.messageLabel();
    // The extra pixel leaves room for an odd screen width, whose half is rounded down.
    QVERIFY(label->width() <= half + 1);
    const int line = label->fontMetrics().height();
    QVERIFY2(label->height() >= 2 * line, "the long text takes several lines");

    TMessageForm shortBox(QString::fromUtf8("Изменение размера завершено."), MsgKind::Information,
                          mbOK, {});
    shortBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortBox));
    // The counterpart of the long text: without it, a label that took two lines' height for any
    // text would pass.
    QVERIFY(shortBox.messageLabel()->height() < 2 * line);
}

void MsgBoxTest::focusReturnsAfterTheBox() {
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    window.show();
    // Waits for activation and not just exposure, because QApplication::focusWidget() is null
    // while no window of the program is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    second->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));
    ModalAnswerer answer;
    QWidget* box = nullptr;
    QWidget* activeDuringBox = nullptr;
    QWidget* focusDuringBox = nullptr;
    answer.next([&](QWidget* b) {
        box = b;
        // Activation can arrive later than the box becomes visible. The loop gives it up to 200
        // waits of 10 ms, two seconds, and qWait keeps events running meanwhile.
        for (int i = 0; i < 200 && QApplication::activeWindow() != b; ++i)
            QTest::qWait(10);
        activeDuringBox = QApplication::activeWindow();
        focusDuringBox = QApplication::focusWidget();
        b->close();
    });
    messageDlg(QStringLiteral("text"), MsgKind::Information, mbOK);
    QVERIFY(box);
    QCOMPARE(activeDuringBox, box);
    QVERIFY(focusDuringBox != second);
    // The focus returns when the window is activated again, which may be after messageDlg has
    // returned, so the comparison is retried while events run.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));
    (void)first;
}

// A text ending in a letter or digit gains a full stop; one ending in a full stop, a parenthesis
// or a space is left as it is, and so is the empty text, which has no last character to look at.
// The Cyrillic row shows that letters outside ASCII count too.
void MsgBoxTest::errorTextFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("jpeg error") << "JPEG error #53"
                                << "JPEG error #53.";
    QTest::newRow("division") << "Floating point division by zero"
                              << "Floating point division by zero.";
    QTest::newRow("ends in full stop") << "Done."
                                       << "Done.";
    QTest::newRow("ends in parenthesis") << "Code (5)"
                                         << "Code (5)";
    QTest::newRow("ends in space") << "Code "
                                   << "Code ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("cyrillic") << QString::fromUtf8("Ошибка") << QString::fromUtf8("Ошибка.");
}

void MsgBoxTest::errorTextFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorDisplayText(message), shown);
}

void MsgBoxTest::errorInHandlerReachesTheDisplay() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("go"), &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        // guarded has to stop the exception inside the slot, since Qt does not support exceptions
        // passing through its event dispatch.
        guarded([&] {
            ++clicks;
            throw jr::EJPEG(53);
        });
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int round = 0; round < 2; ++round) { // the loop carries on after the first error
        QString caption, text;
        ModalAnswerer answer;
        answer.next([&](QWidget* box) {
            caption = box->windowTitle();
            text = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            QTest::keyClick(focused(box), Qt::Key_Return);
        });
        // The click returns after the box it raised has closed, so caption and text are filled by
        // the time they are compared.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(caption, QString::fromUtf8("Изменение размера JPG рисунков"));
        QCOMPARE(text, QStringLiteral("JPEG error #53."));
    }
    QCOMPARE(clicks, 2);
}

// The address is shown as eight upper-case hex digits, so 0x1a2b becomes 00001A2B and zero becomes
// 00000000. "Cannot open" gains its full stop and "Done." does not gain a second. The calls are
// qualified because this slot's own name hides the function.
void MsgBoxTest::startupErrorText() {
    QCOMPARE(
        jr::ui::startupErrorText(QStringLiteral("EFOpenError"), QStringLiteral("jpgresize"), 0x1a2b,
                                 QStringLiteral("Cannot open")),
        QStringLiteral("Exception EFOpenError in module jpgresize at 00001A2B.\nCannot open.\n"));
    QCOMPARE(jr::ui::startupErrorText(QStringLiteral("E"), QStringLiteral("m"), 0,
                                      QStringLiteral("Done.")),
             QStringLiteral("Exception E in module m at 00000000.\nDone.\n"));
}

// The expected output is a prefix that stops before the module's name and the address, which
// depend on the build.
void MsgBoxTest::processExitCodes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("window closed") << "close" << 0 << "";
    QTest::newRow("start-up error")
        << "fail" << 1 << "Application Error|Exception EFOpenError in module ";
}

void MsgBoxTest::processExitCodes() {
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess probe;
    // Qt would refuse to start on a platform that does not exist, had it seen the arguments.
    probe.start(QStringLiteral(JR_STARTUP_PROBE),
                {mode, QStringLiteral("-platform"), QStringLiteral("no-such-platform")});
    // False when the probe could not be started or has not ended within 20 seconds.
    QVERIFY(probe.waitForFinished(20000));
    // Comes before the exit code, which means nothing for a process that crashed.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    // Only the failing start-up opens a box, and the probe prints what that box showed.
    if (mode == QLatin1String("fail")) {
        QVERIFY2(out.startsWith(output), qPrintable(out));
        // The exception's text "no window" must have gained its full stop and a line end, after
        // the full stop that closes the address.
        QVERIFY2(out.endsWith(QStringLiteral(".\nno window.\n")), qPrintable(out));
    }
}

QTEST_MAIN(MsgBoxTest)
#include "msgbox_test.moc"
