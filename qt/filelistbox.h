// The file list: the chooser's "*.jpg" names in its one order, with its selection and focus.
// Clicks, drags and keys go to the chooser, which holds the selection; the list draws it.
#pragma once

#include "chooserwindow.h"

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QString>
#include <functional>

namespace jr::ui {

class TFileListBox : public QListWidget {
    Q_OBJECT
  public:
    TFileListBox(QWidget* parent, ChooserWindow& window);

    QString Mask() const { return QStringLiteral("*.jpg"); }
    // The folder whose names are listed; it ends in "/" only at "/". The bytes are the path as
    // the file system holds it, the text is for showing.
    QByteArray DirectoryBytes() const;
    QString Directory() const { return QFile::decodeName(DirectoryBytes()); }
    // The chosen names in list order and their folder, as the chooser holds them.
    uimodel::Choice<std::string> Chosen() const { return window_.chooser().choice(); }

    int ItemCount() const { return count(); }
    QString Name(int index) const;
    // The name as the file system holds it.
    QByteArray NameBytes(int index) const;
    bool Selected(int index) const { return window_.chooser().selected(index); }
    void SetSelected(int index, bool on);
    // Every flag set, or every flag cleared: as quick for a camera card's thousands of names as
    // for a few.
    void SelectAllNames();
    void ClearAllNames();

    // Draws the chooser's names with nothing selected, or its selection and focus alone.
    void draw();
    void drawSelection();

    // For tests: the clock of the search by name.
    void setSearchClock(std::function<qint64()> now) { clock_.set(std::move(now)); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int rowAt(const QPoint& at) const;
    int pageRows() const;

    ChooserWindow& window_;
    SearchClock clock_;
};

} // namespace jr::ui
