// The folder list: the volume's root, each folder down to the current one, then its subfolders.
#pragma once

#include "folders.h"
#include "keysearch.h"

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
    QByteArray DirectoryBytes() const { return QByteArray::fromStdString(chooser_.folder()); }
    QString Directory() const { return QFile::decodeName(DirectoryBytes()); }
    QString Root() const { return QFile::decodeName(QByteArray::fromStdString(chooser_.root())); }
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
    void setSearchClock(std::function<qint64()> now) { search_ = KeySearch(std::move(now)); }

  signals:
    void directoryChanged(const QString& folder);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void enter(const QByteArray& folder, const QByteArray& volumeRoot, bool strict);
    // Shows the model's rows, and its names in the file list when they changed.
    void showChooser(bool newFiles);

    PosixFolders folders_;
    PosixChooser chooser_{folders_};
    TFileListBox* fileList_ = nullptr;
    KeySearch search_;
};

} // namespace jr::ui
