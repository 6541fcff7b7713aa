// The limit field, its reading of the text and its arrow buttons.
#include "spinedit.h"

#include "uimodel/layout.h"
#include "uimodel/limitfield.h"
#include "uimodel/texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

#include <limits>

namespace jr::ui {

// The text in the line edit is the only store of the value: Value reads it afresh each time and
// SetValue overwrites it. Arrow clicks and the Up and Down keys both end in StepBy, which reads,
// steps, writes back and selects the result. An event filter sees each key press before the line
// edit does and can swallow it.
std::optional<int32_t> parseSpinText(const QString& text) {
    return uimodel::parseSpinText(text.toStdU16String());
}

TSpinEdit::TSpinEdit(QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->setMaxLength(std::numeric_limits<int>::max()); // no length limit
    edit_->installEventFilter(this);
    up_ = makeArrow(Qt::UpArrow, 1);
    down_ = makeArrow(Qt::DownArrow, -1);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
}

QToolButton* TSpinEdit::makeArrow(Qt::ArrowType arrow, int32_t delta) {
    auto* b = new QToolButton(this);
    b->setArrowType(arrow);
    b->setAccessibleName(
        QString::fromUtf16(delta > 0 ? uimodel::kSpinUpName : uimodel::kSpinDownName));
    // As the system's spin controls: the focus stays in the field.
    b->setFocusPolicy(Qt::NoFocus);
    // While a button is held, each repeat emits clicked again, so one long press takes many steps.
    // The repeated pressed signals find the focus already in the field and change nothing.
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(kRepeatDelayMs);
    b->setAutoRepeatInterval(kRepeatIntervalMs);
    // A press moves the focus into the field, selecting its text, before any step.
    connect(b, &QToolButton::pressed, this, [this] {
        if (!edit_->hasFocus()) {
            edit_->setFocus(Qt::OtherFocusReason);
            edit_->selectAll();
        }
    });
    connect(b, &QToolButton::clicked, this, [this, delta] { StepBy(delta * increment_); });
    return b;
}

void TSpinEdit::resizeEvent(QResizeEvent*) {
    const int h = height();
    const int bw = uimodel::kSpinArrowWidth;
    edit_->setGeometry(0, 0, width() - bw, h);
    up_->setGeometry(width() - bw, 0, bw, h / 2);
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below, with no
    // gap.
    down_->setGeometry(width() - bw, h / 2, bw, h - h / 2);
}

int32_t TSpinEdit::Value() const {
    return uimodel::limitFieldValue(edit_->text().toStdU16String());
}

void TSpinEdit::SetValue(int32_t value) {
    edit_->setText(QString::number(value));
}

void TSpinEdit::StepBy(int32_t delta) {
    SetValue(uimodel::stepValue(Value(), delta));
    edit_->selectAll();
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        StepBy(key->key() == Qt::Key_Up ? increment_ : -increment_);
        return true;
    }
    // Swallowing the key here means that neither the line edit nor a dialog around it sees Enter,
    // so no default button is triggered by it.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        ++refused_;
        QApplication::beep();
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return false; // navigation and editing keys
    // The test judges one typed character, not the text it would make. Text from SetText or a
    // paste by mouse does not pass here, so readers of the field must still cope with text that is
    // no number.
    const bool taken = uimodel::spinTakesCharacter(text.at(0).unicode(),
                                                   QLocale().decimalPoint().toStdU16String());
    if (!taken) {
        ++refused_;
        QApplication::beep();
        return true;
    }
    return false;
}

} // namespace jr::ui
