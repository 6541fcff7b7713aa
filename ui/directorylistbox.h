// The folder list: the volume's root, each folder down to the current one, then its subfolders.
#pragma once

#include "prefixsearch.h"

#include <QListWidget>
#include <QString>

namespace jr::ui {

class TFileListBox;

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    void SetFileList(TFileListBox* list) { fileList_ = list; }
    const QString& Directory() const { return directory_; }
    const QString& Root() const { return root_; }
    // Enters the folder, below the volume root given; raises EInOutError when it cannot be
    // entered, and then the list, the file list and their selections stay as they were.
    void SetDirectory(const QString& folder, const QString& volumeRoot);
    // The folder of the entry at row.
    QString PathAt(int row) const;
    // Opens the entry at row, as a double-click or Enter does.
    void OpenRow(int row);

  signals:
    void directoryChanged(const QString& folder);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString root_;
    QString directory_;
    TFileListBox* fileList_ = nullptr;
    PrefixSearch search_;
};

// The subfolders that the list shows below folder, sorted with letter case ignored.
QStringList listSubfolders(const QString& folder);

} // namespace jr::ui
