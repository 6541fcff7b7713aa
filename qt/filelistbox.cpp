// The file list.
#include "filelistbox.h"

#include "uimodel/layout.h"

#include <QItemSelection>
#include <QStyledItemDelegate>

namespace jr::ui {

namespace {

constexpr int kItemHeight = uimodel::kFileItemHeight;

// Every row is ItemHeight pixels high; one delegate says so for all of them.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Must agree with the height given to TChooserList, which counts the rows in view by it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};

} // namespace

TFileListBox::TFileListBox(QWidget* parent, ChooserWindow& window)
    : TChooserList(parent, window, uimodel::ListId::Files, kItemHeight) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets Qt measure one row for all instead of each of them, which holds because the delegate
    // gives them one height.
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
}

// The folder of the names listed, filesFolder(), where the folder list reports the chooser's
// folder().
QByteArray TFileListBox::DirectoryBytes() const {
    return QByteArray::fromStdString(window_.chooser().filesFolder());
}

QString TFileListBox::Name(int index) const {
    return item(index)->text();
}

// From the chooser, not from the row's text: decoding for show may lose bytes that are not valid
// in the encoding, and the file would not be found by the result.
QByteArray TFileListBox::NameBytes(int index) const {
    return QByteArray::fromStdString(
        window_.chooser().fileNames().at(static_cast<std::size_t>(index)));
}

// Changes the chooser first, as a run of one row, and then announces it; the widget's own
// selection is not touched here.
void TFileListBox::SetSelected(int index, bool on) {
    window_.chooser().select(index, index, on);
    window_.chooserChanged(ChooserChange::Selection);
}

void TFileListBox::SelectAllNames() {
    window_.chooser().selectAll(true);
    window_.chooserChanged(ChooserChange::Selection);
}

void TFileListBox::draw() {
    clear();
    const auto& names = window_.chooser().fileNames();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names)
        texts.push_back(QFile::decodeName(QByteArray::fromStdString(name)));
    addItems(texts); // one insertion for all rows
    // Comes after the rows are in, because the selection and focus are set through their indexes.
    drawSelection();
}

void TFileListBox::drawSelection() {
    const PosixChooser& chooser = window_.chooser();
    // The chooser's runs of rows as one selection, set at once.
    QItemSelection selection;
    // Both ends belong to the run: the pair 2 and 5 selects four rows.
    for (const auto& [first, last] : chooser.selectedRuns())
        selection.select(model()->index(first, 0), model()->index(last, 0));
    // Replaces the old selection whole, so rows outside the runs lose their highlight, and with no
    // runs nothing stays selected.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int caret = chooser.caret();
    if (caret >= 0 && caret < count()) {
        // NoUpdate moves the focus without touching the selection just set; setCurrentRow would
        // select the row as well.
        selectionModel()->setCurrentIndex(model()->index(caret, 0), QItemSelectionModel::NoUpdate);
    } else {
        // No caret among the rows drawn means no current row, so an earlier one does not linger.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

} // namespace jr::ui
