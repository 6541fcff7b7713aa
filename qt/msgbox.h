// The message boxes: confirmation and information with their buttons, keys and results, and the
// error box that the error display and the start-up error use.
#pragma once

#include "uimodel/messagebox.h"

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;

namespace jr::ui {

using MsgKind = uimodel::BoxKind;
using uimodel::mbNo;
using uimodel::mbOK;
using uimodel::mbYes;
using uimodel::mrCancel;
using uimodel::mrNo;
using uimodel::mrOk;
using uimodel::mrYes;

// The main window, once created; message boxes are owned by it.
QWidget* mainWindow();
void setMainWindow(QWidget* window);

// After a box: makes the window that was active active again, with its focus where it was.
void restoreFocus(QWidget* active, QWidget* focus);

class TMessageForm : public QDialog {
    Q_OBJECT
  public:
    TMessageForm(const QString& text, MsgKind kind, int buttons, const QString& caption,
                 QWidget* parent = nullptr);

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QPushButton* defaultButton() const { return default_; }
    // What Esc answers.
    int cancelResult() const { return policy_.cancelResult; }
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
    uimodel::BoxPolicy policy_;
    std::vector<QPushButton*> buttons_;
    QPushButton* default_ = nullptr;
    bool centred_ = false;
};

// Opens a modal box and returns its result.
int messageDlg(const QString& text, MsgKind kind, int buttons);

} // namespace jr::ui
