// Message boxes laid out and answering keys as the system's standard boxes do.
#include "msgbox.h"

#include "application.h"
#include "windowfont.h"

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

// Builds a modal box from a text, a kind and a set of button bits, and turns a click or a key into
// one result code. The constructor makes the label and buttons and settles which button is the
// default and which answers Escape. Keys sent to a button come through eventFilter and keys sent
// to the box through keyPressEvent; both end in handleKey, which mostly clicks a button so that
// its connection to done() gives the result. messageDlg runs one box and gives the focus back
// afterwards.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonMinWidth = 75;
constexpr int kButtonGap = 8;

QScreen* screenOf(const QWidget* w) {
    if (w && w->screen())
        return w->screen();
    return QGuiApplication::primaryScreen();
}

QString captionOf(MsgKind kind, const QString& given) {
    if (!given.isEmpty())
        return given;
    return kind == MsgKind::Confirmation ? QStringLiteral("Confirm")
                                         : QStringLiteral("Information");
}

QStyle::StandardPixmap iconOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case MsgKind::Information:
        return QStyle::SP_MessageBoxInformation;
    case MsgKind::Error:
        break;
    }
    return QStyle::SP_MessageBoxCritical;
}

} // namespace

int TMessageForm::maxTextWidth(const QWidget* onScreenOf) {
    const QScreen* s = screenOf(onScreenOf);
    return s ? s->geometry().width() / 2 : 640;
}

TMessageForm::TMessageForm(const QString& text, MsgKind kind, int buttons, const QString& caption,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(captionOf(kind, caption));
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("TMessageForm"));
    // Set before the label is made and measured: label_ takes its font from the box, and its fixed
    // size below comes from that font's metrics.
    setFont(windowFont());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image"));
    icon->setPixmap(style()->standardIcon(iconOf(kind)).pixmap(kIconSize, kIconSize));
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("Message"));
    // Otherwise the label would guess the format, and a message that looks like markup would be
    // drawn as rich text, no longer matching the size measured below.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrap at word boundaries within half the screen; one longer word may stick out.
    const QFontMetrics fm(label_->font());
    const QRect bounds = fm.boundingRect(QRect(0, 0, maxTextWidth(parent), 100000),
                                         Qt::TextWordWrap | Qt::AlignLeft, text);
    label_->setFixedSize(bounds.width() + 1, std::max(bounds.height(), fm.height()));

    struct ButtonDef {
        int flag;
        const char* caption;
        int result;
    };
    const ButtonDef buttonDefs[] = {
        {mbYes, "&Yes", mrYes}, {mbNo, "&No", mrNo}, {mbOK, "OK", mrOk}};
    int buttonWidth = kButtonMinWidth;
    for (const ButtonDef& s : buttonDefs) {
        if (!(buttons & s.flag))
            continue;
        auto* b = new QPushButton(QString::fromLatin1(s.caption), this);
        // An auto-default button becomes the default whenever it has the focus; with this off,
        // default_ stays the one chosen below.
        b->setAutoDefault(false);
        b->installEventFilter(this);
        // Captured by value, since s refers into the local table, which is gone when a click
        // comes.
        const int result = s.result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
        buttons_.push_back(b);
        results_.push_back(s.result);
        // OK is the default where present, otherwise Yes; Escape goes to No where present,
        // otherwise to OK. So Yes with No gives default Yes and cancel No, OK alone is both, and
        // Yes alone leaves cancel_ null.
        if (s.flag == mbOK || (s.flag == mbYes && !(buttons & mbOK)))
            default_ = b;
        if (s.flag == mbNo || (s.flag == mbOK && !(buttons & mbNo)))
            cancel_ = b;
    }
    // Needed for mbNo alone, which the rule above does not make the default.
    if (!default_ && !buttons_.empty())
        default_ = buttons_.front();
    if (default_)
        default_->setDefault(true);

    auto* top = new QHBoxLayout;
    top->setSpacing(kMargin);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(label_, 0, Qt::AlignTop);
    top->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(kButtonGap);
    row->addStretch(1);
    for (QPushButton* b : buttons_) {
        b->setFixedWidth(buttonWidth);
        row->addWidget(b);
    }
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    outer->setSpacing(kMargin + 4);
    outer->addLayout(top);
    outer->addLayout(row);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    if (!buttons_.empty())
        buttons_.front()->setFocus(Qt::OtherFocusReason);
}

void TMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only at the first show, so a box that was moved and is shown again stays put. A 300 by 150
    // frame on a 1920 by 1080 screen at 0,0 has the centre 959,539 and goes to 809,464.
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

// Returns true when the key is used up. Modifiers other than Shift, Ctrl and Alt are masked out,
// so Enter on the keypad, which carries KeypadModifier, counts as plain.
bool TMessageForm::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        QPushButton* target = nullptr;
        for (QPushButton* b : buttons_)
            if (b->hasFocus())
                target = b;
        if (!target)
            target = default_;
        if (target)
            target->click();
        return true;
    }
    // Used up even when cancel_ is null, so QDialog never sees a plain Escape and cannot close the
    // box by it.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (cancel_)
            cancel_->click();
        return true;
    }
    if (key == Qt::Key_F4 && mods == Qt::AltModifier) {
        done(mrCancel);
        return true;
    }
    if (mods == Qt::NoModifier || mods == Qt::AltModifier) {
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const QString caption = buttons_[i]->text();
            const int amp = caption.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= caption.size())
                continue;
            // Qt's codes for letter keys equal the upper-case Latin letters: in "&Yes" the
            // character after & is Y, 0x59, the same as Key_Y. "OK" has no & and is passed over.
            if (caption.at(amp + 1).toUpper().unicode() == key) {
                buttons_[i]->click();
                return true;
            }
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
            // Accepting makes Qt send the key on as an ordinary KeyPress, which the test above
            // hands to handleKey with AltModifier still set.
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

int messageDlg(const QString& text, MsgKind kind, int buttons) {
    QWidget* owner = mainWindow();
    // Taken before the box opens and moves the focus. QPointer, because exec() runs an event loop
    // in which either widget may be destroyed; the pointer then reads as null.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    TMessageForm box(text, kind, buttons, QString(), owner);
    const int result = box.exec();
    restoreFocus(active, focus);
    // Closing by the title bar rejects the dialog with 0, which is no ModalResult, so it becomes
    // mrCancel; the codes given to done() pass unchanged.
    return result == QDialog::Rejected ? mrCancel : result;
}

} // namespace jr::ui
