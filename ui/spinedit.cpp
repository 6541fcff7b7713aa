// The limit field, its reading of the text and its arrow buttons.
#include "spinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

namespace jr::ui {

// Edits a 32-bit number held only as text: Value() parses the field anew on each call, and
// SetValue writes it back in decimal. The arrow buttons and the Up and Down keys meet in StepBy,
// while eventFilter decides which other keys reach the field. parseSpinText takes leading spaces,
// one sign, then decimal digits, or hex digits after $, x or 0x; other text, trailing spaces
// included, gives nullopt, which Value() turns into minValue_.
std::optional<int32_t> parseSpinText(const QString& text) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // An empty text, a lone sign or a bare prefix such as "$" or "0x" has no digits and is no
    // number.
    if (i >= n)
        return std::nullopt;
    if (hex) {
        uint32_t value = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const ushort c = text[i].unicode();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return std::nullopt;
            // Leading zeros do not count towards the eight digits that fit 32 bits: "$000000001F"
            // is 31, but nine digits from the first non-zero one are refused.
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        // Negated in unsigned arithmetic and then read as signed, so the full bit range is taken:
        // "$FFFFFFFF" and "-$1" both give -1.
        const uint32_t result = negative ? 0u - value : value;
        return static_cast<int32_t>(result);
    }
    int64_t value = 0;
    for (; i < n; ++i) {
        const ushort c = text[i].unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at each digit, so value cannot overflow 64 bits however long the text is.
        // Exactly 2147483648 passes here because "-2147483648" is valid; without the minus the
        // range test below refuses it.
        if (value > int64_t{1} << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->installEventFilter(this);
    up_ = makeArrow(Qt::UpArrow, 1);
    down_ = makeArrow(Qt::DownArrow, -1);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
}

QToolButton* TSpinEdit::makeArrow(Qt::ArrowType arrow, int32_t delta) {
    auto* b = new QToolButton(this);
    b->setArrowType(arrow);
    b->setFocusPolicy(Qt::NoFocus);
    // A held button emits clicked again at each repeat, and each one is a step.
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
    const int bw = 16;
    edit_->setGeometry(0, 0, width() - bw, h);
    up_->setGeometry(width() - bw, 0, bw, h / 2);
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    down_->setGeometry(width() - bw, h / 2, bw, h - h / 2);
}

int32_t TSpinEdit::Value() const {
    return parseSpinText(edit_->text()).value_or(minValue_);
}

void TSpinEdit::SetValue(int32_t value) {
    edit_->setText(QString::number(value));
}

// Starts from the text as it stands, so unreadable text steps from minValue_. The sum is unsigned
// because signed overflow is undefined: 2147483647 plus 1 becomes -2147483648.
void TSpinEdit::StepBy(int32_t delta) {
    // Equal bounds mean none; a step past the 32-bit range wraps.
    const int32_t next =
        static_cast<int32_t>(static_cast<uint32_t>(Value()) + static_cast<uint32_t>(delta));
    SetValue(next);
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
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        ++refused_;
        QApplication::beep();
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return false; // navigation and editing keys
    const QChar c = text.at(0);
    const QString separator = QLocale().decimalPoint();
    // Backspace (0x08), Delete (0x7F) and Ctrl+V (0x16) arrive as control characters and must pass
    // for editing to work. Pasted text is not checked here, so it can bring in the hex forms that
    // typing cannot.
    const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
    const bool taken = control || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                       c == QLatin1Char('+') || c == QLatin1Char('-') || text == separator;
    if (!taken) {
        ++refused_;
        QApplication::beep();
        return true;
    }
    return false;
}

} // namespace jr::ui
