// The folder list: the chooser's folder rows, each with its picture and name moved in by its
// depth, the highlighted one as the chooser holds it. Clicks and keys go to the chooser.
#pragma once

#include "chooserwindow.h"

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QString>

namespace jr::ui {

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
  public:
    TDirectoryListBox(QWidget* parent, ChooserWindow& window);

    // Paths as the file system holds them; the texts are for showing.
    QByteArray DirectoryBytes() const;
    QString Directory() const { return QFile::decodeName(DirectoryBytes()); }
    QString Root() const;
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
    // The rows the list shows at once.
    int pageRows() const;

    ChooserWindow& window_;
    SearchClock clock_;
};

} // namespace jr::ui
