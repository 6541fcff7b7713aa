// The message boxes: confirmation and information with their buttons, keys and results, and the
// error box that the error display and the start-up error use.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;

namespace jr::ui {

enum class MsgKind { Confirmation, Information, Error };

// Button sets, combined with |; shown in the fixed order Yes, No, OK.
enum MsgButton { mbYes = 1, mbNo = 2, mbOK = 4 };

// Results of a box.
enum ModalResult { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TMessageForm : public QDialog {
    Q_OBJECT
  public:
    TMessageForm(const QString& text, MsgKind kind, int buttons, const QString& caption,
                 QWidget* parent = nullptr);

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return label_; }
    // Widest the message may be: half the screen's width.
    static int maxTextWidth(const QWidget* onScreenOf);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool handleKey(QKeyEvent* event);

    QLabel* label_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::vector<int> results_;
    QPushButton* default_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool centred_ = false;
};

// Opens a modal box and returns its result.
int messageDlg(const QString& text, MsgKind kind, int buttons);

} // namespace jr::ui
