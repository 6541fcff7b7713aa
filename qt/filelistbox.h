// The file list: the "*.jpg" names of one folder in the model's order, with extended multiple
// selection kept in the model.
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

// Its names, their order, their folder and what is selected are the chooser model's, which the
// folder list holds; the list shows them and tells the model each change of the selection.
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
    void ShowNames(PosixChooser& model);
    // The chosen names in list order and their folder, as the model holds them.
    uimodel::Choice<std::string> Chosen() const;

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
    PosixChooser* model_ = nullptr;
    KeySearch search_;
};

} // namespace jr::ui
