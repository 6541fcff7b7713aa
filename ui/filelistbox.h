// The file list: the "*.jpg" names of one folder, sorted, with extended multiple selection.
#pragma once

#include "prefixsearch.h"

#include <QByteArray>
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
    // The folder whose names are listed; it ends in "/" only at "/".
    const QString& Directory() const { return directory_; }
    // Reads the folder when it differs from the current one; raises EInOutError when it cannot
    // be read, leaving the list as it was.
    void SetDirectory(const QString& folder);
    // Shows names already read from folder (see listPictureNames).
    void ShowNames(const QString& folder, const QList<QByteArray>& names);

    int ItemCount() const { return count(); }
    QString Name(int index) const;
    QByteArray NameBytes(int index) const; // the name as the file system holds it
    bool Selected(int index) const;
    void SetSelected(int index, bool on);

    // For tests: the clock of the prefix search.
    void setSearchClock(std::function<qint64()> now) { search_ = PrefixSearch(std::move(now)); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString mask_ = QStringLiteral("*.jpg");
    QString directory_;
    PrefixSearch search_;
};

// The names of folder's entries that keep accepts, sorted alphabetically with letter case
// ignored; names starting with "." (hidden) are left out. Raises EInOutError.
QList<QByteArray>
readFolder(const QString& folder,
           const std::function<bool(const std::filesystem::directory_entry&)>& keep);

// The names in folder that the list shows, in list order; raises EInOutError.
QList<QByteArray> listPictureNames(const QString& folder);

} // namespace jr::ui
