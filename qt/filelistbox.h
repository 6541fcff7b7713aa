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

// Its names and their folder are the chooser model's, which the folder list holds; the list keeps
// only their texts to show and the selection.
class TFileListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Mask() const { return mask_; }
    // The folder whose names are listed; it ends in "/" only at "/". The bytes are the path as
    // the file system holds it, the text is for showing.
    QByteArray DirectoryBytes() const;
    QString Directory() const { return QFile::decodeName(DirectoryBytes()); }
    // Shows the model's names, read from its files folder, with nothing selected.
    void ShowNames(const PosixChooser& model);

    int ItemCount() const { return count(); }
    QString Name(int index) const;
    // The name as the file system holds it.
    QByteArray NameBytes(int index) const;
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
    const PosixChooser* model_ = nullptr;
    KeySearch search_;
};

} // namespace jr::ui
