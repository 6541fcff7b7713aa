// The folder list: the volume's root, each folder down to the current one, then its subfolders.
#pragma once

#include "prefixsearch.h"

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QString>

namespace jr::ui {

class TFileListBox;

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    void SetFileList(TFileListBox* list) { fileList_ = list; }
    // Paths as the file system holds them; the texts are for showing.
    const QByteArray& DirectoryBytes() const { return directory_; }
    QString Directory() const { return QFile::decodeName(directory_); }
    QString Root() const { return QFile::decodeName(root_); }
    // Enters the folder, below the volume root given; raises EInOutError when it cannot be
    // entered, and then the list, the file list and their selections stay as they were.
    void SetDirectory(const QString& folder, const QString& volumeRoot) {
        SetDirectoryBytes(QFile::encodeName(folder), QFile::encodeName(volumeRoot));
    }
    void SetDirectoryBytes(const QByteArray& folder, const QByteArray& volumeRoot);
    // At start-up: shows the folder with what can be read of it, as the lists would show a
    // folder they may not read, and raises nothing.
    void ShowDirectoryBytes(const QByteArray& folder, const QByteArray& volumeRoot);
    // The folder of the entry at row.
    QString PathAt(int row) const { return QFile::decodeName(PathBytesAt(row)); }
    QByteArray PathBytesAt(int row) const;
    // Opens the entry at row, as a double-click or Enter does.
    void OpenRow(int row);

    // For tests: the clock of the prefix search.
    void setSearchClock(std::function<qint64()> now) { search_ = PrefixSearch(std::move(now)); }

  signals:
    void directoryChanged(const QString& folder);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void enter(const QByteArray& folder, const QByteArray& volumeRoot, bool strict);

    QByteArray root_;
    QByteArray directory_;
    TFileListBox* fileList_ = nullptr;
    PrefixSearch search_;
};

// The subfolders that the list shows below folder, sorted with letter case ignored.
QList<QByteArray> listSubfolders(const QByteArray& folder);

// An absolute path without empty, "." and ".." parts; "/" for the root.
QByteArray cleanPathBytes(const QByteArray& path);

} // namespace jr::ui
