// The limit fields: an edit with up and down arrow buttons, a typing filter, no bounds.
#pragma once

#include "uimodel/layout.h"

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace jr::ui {

// The field's text read as a signed 32-bit integer: leading spaces, a sign, then decimal digits
// or a hexadecimal number after "$", "x" or "0x". Nothing when the text does not read so.
std::optional<int32_t> parseSpinText(const QString& text);

class TSpinEdit : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRepeatDelayMs = uimodel::kRepeatDelayMs;
    static constexpr int kRepeatIntervalMs = uimodel::kRepeatIntervalMs;

    explicit TSpinEdit(QWidget* parent = nullptr);

    int32_t MinValue() const { return minValue_; }
    int32_t MaxValue() const { return maxValue_; }
    int32_t Increment() const { return increment_; }
    // Worked out from the text each time; text that does not read gives MinValue.
    int32_t Value() const;
    void SetValue(int32_t value);
    QString Text() const { return edit_->text(); }
    void SetText(const QString& text) { edit_->setText(text); }

    QLineEdit* Edit() const { return edit_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    void StepBy(int32_t delta);

    // For tests: how many times the field refused a key with the system sound.
    int refusedKeys() const { return refused_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* makeArrow(Qt::ArrowType arrow, int32_t delta);

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int32_t minValue_ = 0;
    int32_t maxValue_ = 0;
    int32_t increment_ = 1;
    int refused_ = 0;
};

} // namespace jr::ui
