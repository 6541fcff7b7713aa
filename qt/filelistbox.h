// The file list: the "*.jpg" names of one folder, sorted, with extended multiple selection.
#pragma once

#include "folders.h"
#include "keysearch.h"

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QString>
#include <filesystem>
#include <functional>

namespace jr::ui {

class TFileListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Mask() const { return mask_; }
    // The folder whose names are listed; it ends in "/" only at "/". The bytes are the path as
    // the file system holds it, the text is for showing.
    const QByteArray& DirectoryBytes() const { return directory_; }
    QString Directory() const { return QFile::decodeName(directory_); }
    // Reads the folder when it differs from the current one; raises EInOutError when it cannot
    // be read, leaving the list as it was.
    void SetDirectory(const QString& folder) { SetDirectoryBytes(QFile::encodeName(folder)); }
    void SetDirectoryBytes(const QByteArray& folder);
    // Shows names already read from folder (see listPictureNames).
    void ShowNames(const QByteArray& folder, const QList<QByteArray>& names);

    int ItemCount() const { return count(); }
    QString Name(int index) const;
    QByteArray NameBytes(int index) const { return names_.at(index); }
    bool Selected(int index) const;
    void SetSelected(int index, bool on);
    // Every flag set, or every flag cleared, in one change of the selection: as quick for a
    // camera card's thousands of names as for a few.
    void SelectAllNames();
    void ClearAllNames();

    // For tests: the clock of the prefix search.
    void setSearchClock(std::function<qint64()> now) { search_ = KeySearch(std::move(now)); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString mask_ = QStringLiteral("*.jpg");
    QByteArray directory_;
    QList<QByteArray> names_; // row by row, as the file system holds them
    KeySearch search_;
};

} // namespace jr::ui
