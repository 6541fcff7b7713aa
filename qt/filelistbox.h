// The file list: the chooser's "*.jpg" names in its one order, with its selection and focus.
// Clicks, drags and keys go to the chooser, which holds the selection; the list draws it.
#pragma once

#include "chooserlist.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace jr::ui {

class TFileListBox : public TChooserList {
    Q_OBJECT
  public:
    TFileListBox(QWidget* parent, ChooserWindow& window);

    QString Mask() const { return QStringLiteral("*.jpg"); }
    // The folder whose names are listed; it ends in "/" only at "/". The bytes are the path as
    // the file system holds it, the text is for showing.
    QByteArray DirectoryBytes() const;
    QString Directory() const { return QFile::decodeName(DirectoryBytes()); }

    int ItemCount() const { return count(); }
    QString Name(int index) const;
    // The name as the file system holds it.
    QByteArray NameBytes(int index) const;
    bool Selected(int index) const { return window_.chooser().selected(index); }
    void SetSelected(int index, bool on);
    // Every flag set: as quick for a camera card's thousands of names as for a few.
    void SelectAllNames();

    // Draws the chooser's names with nothing selected, or its selection and focus alone.
    void draw();
    void drawSelection();
};

} // namespace jr::ui
