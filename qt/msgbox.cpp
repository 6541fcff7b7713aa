// Message boxes laid out and answering keys as the system's standard boxes do.
#include "msgbox.h"

#include "windowfont.h"

#include "uimodel/layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace jr::ui {

namespace {

// Builds a modal box from a policy that supplies its caption, buttons, default and cancel result,
// and turns clicks and keys into a dialog result. messageDlg notes the active window and the
// focused widget, runs the box in a nested event loop, puts the focus back and returns the answer.
// Keys reach handleKey by two ways: the event filter on the buttons and the form's own
// keyPressEvent. The window kept here is the parent of the boxes messageDlg opens and so chooses
// their screen; the pointer turns null when that window is destroyed.
QPointer<QWidget> gMainWindow;

constexpr uimodel::BoxPlaces kPlaces = uimodel::kDesktopBoxPlaces;

// Falls back on the primary screen for a null widget; callers still check the result, as Qt has no
// primary screen when none is connected.
QScreen* screenOf(const QWidget* w) {
    if (w && w->screen())
        return w->screen();
    return QGuiApplication::primaryScreen();
}

// The desktop theme's icon of a box kind, which is drawn for any scale, or else the style's.
QIcon iconOf(MsgKind kind, const QStyle& style) {
    switch (kind) {
    case MsgKind::Confirmation:
        return QIcon::fromTheme(QStringLiteral("dialog-question"),
                                style.standardIcon(QStyle::SP_MessageBoxQuestion));
    case MsgKind::Information:
        return QIcon::fromTheme(QStringLiteral("dialog-information"),
                                style.standardIcon(QStyle::SP_MessageBoxInformation));
    // Leaves the switch for the return below, which also serves a value outside the listed kinds.
    case MsgKind::Error:
        break;
    }
    return QIcon::fromTheme(QStringLiteral("dialog-error"),
                            style.standardIcon(QStyle::SP_MessageBoxCritical));
}

} // namespace

int TMessageForm::maxTextWidth(const QWidget* onScreenOf) {
    const QScreen* s = screenOf(onScreenOf);
    // On a screen 1920 wide the text may take 960; without a screen it gets 640.
    return s ? s->geometry().width() / 2 : 640;
}

TMessageForm::TMessageForm(const QString& text, MsgKind kind, int buttons, const QString& caption,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    policy_ = uimodel::boxPolicy(kind, buttons, caption.toStdU16String());
    setWindowTitle(QString::fromStdU16String(policy_.caption));
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("TMessageForm"));
    // Set before the children are made: the label inherits it, so the measuring below uses the
    // font the text is drawn in.
    setFont(windowFont());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image"));
    // Drawn for the screen's pixels, so that a scaled screen shows no stretched icon.
    icon->setPixmap(
        iconOf(kind, *style())
            .pixmap(QSize(kPlaces.iconSide, kPlaces.iconSide), icon->devicePixelRatioF()));
    icon->setFixedSize(kPlaces.iconSide, kPlaces.iconSide);
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("Message"));
    // Text with characters such as < or & is shown as it stands, not read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrap at word boundaries within half the screen; one longer word may stick out.
    const QFontMetrics fm(label_->font());
    const QRect bounds = fm.boundingRect(QRect(0, 0, maxTextWidth(parent), 100000),
                                         Qt::TextWordWrap | Qt::AlignLeft, text);
    // At least one line high, even where the measured text is lower.
    label_->setFixedSize(bounds.width() + 1, std::max(bounds.height(), fm.height()));

    int buttonWidth = kPlaces.buttonWidth;
    // Makes the buttons in the policy's order and finds the widest on the way; the width is
    // applied in the later loop, once it is known. With a standard width of 75 and hints of 80 and
    // 96, all become 96.
    for (const uimodel::BoxButton& def : policy_.buttons) {
        auto* b = new QPushButton(QString::fromUtf16(def.caption), this);
        // QDialog would otherwise move the default mark to whichever button has the focus.
        b->setAutoDefault(false);
        b->installEventFilter(this);
        const int result = def.result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
        buttons_.push_back(b);
    }
    // A negative index means no default button, and default_ stays null. The index fits buttons_
    // because it was filled in the policy's order.
    if (policy_.defaultButton >= 0) {
        default_ = buttons_[static_cast<std::size_t>(policy_.defaultButton)];
        default_->setDefault(true);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(kPlaces.iconGap);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(label_, 0, Qt::AlignTop);
    top->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(kPlaces.buttonGap);
    row->addStretch(1);
    for (QPushButton* b : buttons_) {
        b->setFixedWidth(buttonWidth);
        row->addWidget(b);
    }
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPlaces.margin, kPlaces.margin, kPlaces.margin, kPlaces.margin);
    outer->setSpacing(kPlaces.rowGap);
    outer->addLayout(top);
    outer->addLayout(row);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    if (!buttons_.empty())
        buttons_.front()->setFocus(Qt::OtherFocusReason);
}

void TMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing places the box, so that one the user has moved stays put. A frame of
    // 400 by 200 on a screen of 1920 by 1080 at the origin goes to 759, 439, as the centre of that
    // rectangle is 959, 539.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screenOf(parentWidget())) {
            const QRect frame = frameGeometry();
            move(s->geometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
        if (!buttons_.empty())
            buttons_.front()->setFocus(Qt::OtherFocusReason);
    }
}

// Returns true when the key is used up. The mask drops the keypad modifier, so Enter on the keypad
// counts as unmodified.
bool TMessageForm::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        QPushButton* target = nullptr;
        for (QPushButton* b : buttons_)
            if (b->hasFocus())
                target = b;
        // The focused button wins over the default one. With neither, Enter is still used up and
        // does not reach QDialog.
        if (!target)
            target = default_;
        if (target)
            target->click();
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        done(policy_.cancelResult);
        return true;
    }
    if (key == Qt::Key_F4 && mods == Qt::AltModifier) {
        done(mrCancel);
        return true;
    }
    if (mods == Qt::NoModifier || mods == Qt::AltModifier) {
        // Keys without a character lie above this range in Qt and must not be cut to 16 bits: F5
        // is 0x01000034 and would pass for the digit 4. A result of 0 means that no button has
        // this key.
        const int result = key > 0 && key < 0x10000
                               ? uimodel::resultOfAccessKey(policy_, static_cast<char16_t>(key))
                               : 0;
        if (result) {
            done(result);
            return true;
        }
    }
    return false;
}

bool TMessageForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Alt+letter arrives as a shortcut first; take it here so it behaves like the letter alone.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->modifiers() & Qt::AltModifier) {
            // Once accepted, the key is sent by Qt as an ordinary KeyPress, which comes back
            // through this filter to handleKey.
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gets the keys when the form itself has the focus, and those a button has ignored.
void TMessageForm::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

QWidget* mainWindow() {
    return gMainWindow.data();
}
void setMainWindow(QWidget* window) {
    gMainWindow = window;
}

// Without an active window the focused widget's own window is activated instead; with both null
// nothing happens.
void restoreFocus(QWidget* active, QWidget* focus) {
    if (!active && focus)
        active = focus->window();
    if (!active)
        return;
    active->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

int messageDlg(const QString& text, MsgKind kind, int buttons) {
    QWidget* owner = mainWindow();
    // Both are read before the box opens and takes the focus. They are guarded pointers because
    // the nested loop in exec can run code that deletes the widgets; they then read as null.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    TMessageForm box(text, kind, buttons, QString(), owner);
    const int result = box.exec();
    restoreFocus(active, focus);
    // Closing the box by its title bar ends in QDialog's own Rejected, which is turned into the
    // result callers know.
    return result == QDialog::Rejected ? mrCancel : result;
}

} // namespace jr::ui
