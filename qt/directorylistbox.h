// The folder list: the chooser's folder rows, each with its picture and name moved in by its
// depth, the highlighted one as the chooser holds it. Clicks and keys go to the chooser.
#pragma once

#include "chooserlist.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace jr::ui {

class TDirectoryListBox : public TChooserList {
    Q_OBJECT
  public:
    TDirectoryListBox(QWidget* parent, ChooserWindow& window);

    // Paths as the file system holds them; the texts are for showing.
    QByteArray DirectoryBytes() const;
    QString Directory() const { return QFile::decodeName(DirectoryBytes()); }
    // Enters the folder, below the volume root given; raises EInOutError when it cannot be
    // entered, and then the lists and their selections stay as they were.
    void SetDirectory(const QString& folder, const QString& volumeRoot);
    // The folder of the entry at row, as text and as the file system holds it.
    QString PathAt(int row) const { return QFile::decodeName(PathBytesAt(row)); }
    QByteArray PathBytesAt(int row) const;
    // Opens the entry at row, as a double-click or Enter does.
    void OpenRow(int row);

    // Draws the chooser's rows, or its highlight alone.
    void draw();
    void drawHighlight();

  protected:
    // Opened after the click has been handled: opening fills the list anew under the view.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace jr::ui
