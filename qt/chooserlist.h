// What the chooser's two lists share: each turns Qt's clicks and keys into the chooser's list
// events, and draws what the change names, its view's top where the change puts it.
#pragma once

#include "chooserwindow.h"

#include <QListWidget>
#include <QMouseEvent>

namespace jr::ui {

class TChooserList : public QListWidget {
  public:
    TChooserList(QWidget* parent, ChooserWindow& window, uimodel::ListId list, int itemHeight);

    // For tests: the clock of the search by name.
    void setSearchClock(std::function<qint64()> now) { clock_.set(std::move(now)); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The event of the pointer at a point of the viewport, the row at its height wherever it
    // is across.
    uimodel::ListEvent pointerEvent(uimodel::ListEvent::Kind kind, const QMouseEvent& event) const;
    // Gives the event to the chooser; whether the list took it.
    bool forward(uimodel::ListEvent event);

    ChooserWindow& window_;

  private:
    uimodel::ListView view() const;

    uimodel::ListId list_;
    int itemHeight_;
    SearchClock clock_;
};

} // namespace jr::ui
