// The file list.
#include "filelistbox.h"

#include "uimodel/layout.h"

#include <QItemSelection>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

namespace jr::ui {

namespace {

// The delegate and pageRows() must agree on this height.
constexpr int kItemHeight = uimodel::kFileItemHeight;

// Every row is ItemHeight pixels high; one delegate says so for all of them.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};

} // namespace

TFileListBox::TFileListBox(QWidget* parent, ChooserWindow& window)
    : QListWidget(parent), window_(window) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the view measure one row for all, which spares time in long lists and holds because the
    // delegate gives every row the same height.
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
}

QByteArray TFileListBox::DirectoryBytes() const {
    return QByteArray::fromStdString(window_.chooser().filesFolder());
}

// The index must be that of an existing row: item() returns null for others. This is the text for
// showing; NameBytes() gives the name to open a file with.
QString TFileListBox::Name(int index) const {
    return item(index)->text();
}

// at() throws std::out_of_range for an index outside the names, negative ones included, as they
// turn into huge unsigned values.
QByteArray TFileListBox::NameBytes(int index) const {
    return QByteArray::fromStdString(
        window_.chooser().fileNames().at(static_cast<std::size_t>(index)));
}

// A run of one row, its first and last being the same. The selection is changed in the chooser,
// and the window is then told.
void TFileListBox::SetSelected(int index, bool on) {
    window_.chooser().select(index, index, on);
    window_.chooserChanged(ChooserChange::Selection);
}

void TFileListBox::SelectAllNames() {
    window_.chooser().selectAll(true);
    window_.chooserChanged(ChooserChange::Selection);
}

void TFileListBox::ClearAllNames() {
    window_.chooser().selectAll(false);
    window_.chooserChanged(ChooserChange::Selection);
}

// Rows follow the order of fileNames(), on which NameBytes() relies to find the name of a row. The
// selection comes last, as it needs the rows in place.
void TFileListBox::draw() {
    clear();
    const auto& names = window_.chooser().fileNames();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names)
        texts.push_back(QFile::decodeName(QByteArray::fromStdString(name)));
    addItems(texts); // one insertion for all rows
    drawSelection();
}

void TFileListBox::drawSelection() {
    const PosixChooser& chooser = window_.chooser();
    // The chooser's runs of rows as one selection, set at once.
    QItemSelection selection;
    // Both ends are included: the run 2 to 5 selects four rows. One range for each run keeps this
    // cheap when thousands of rows are selected.
    for (const auto& [first, last] : chooser.selectedRuns())
        selection.select(model()->index(first, 0), model()->index(last, 0));
    // Replaces the old selection in a single change.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int caret = chooser.caret();
    if (caret >= 0 && caret < count()) {
        // NoUpdate moves the current row without touching the selection just set; the default
        // would reduce it to that row.
        selectionModel()->setCurrentIndex(model()->index(caret, 0), QItemSelectionModel::NoUpdate);
        scrollTo(model()->index(caret, 0));
    } else {
        // No caret, as in an empty list: an invalid index leaves no row current.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

int TFileListBox::rowAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    return index.isValid() ? index.row() : -1;
}

int TFileListBox::pageRows() const {
    return std::max(viewport()->height() / kItemHeight, 1);
}

// The chooser works out what the press selects from the row and the held modifiers. The base class
// is left out, or both would select. Empty space below the rows counts as row -1.
void TFileListBox::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    window_.chooser().press(rowAt(event->position().toPoint()), modifiersOf(event->modifiers()));
    window_.chooserChanged(ChooserChange::Selection);
}

void TFileListBox::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no button of its own, so the held ones are asked.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    uimodel::DragPoint point;
    // In a viewport 200 high, a y of -3 is Above, 199 is still Rows and 200 is Below.
    point.place = at.y() < 0                       ? uimodel::DragPoint::Place::Above
                  : at.y() >= viewport()->height() ? uimodel::DragPoint::Place::Below
                                                   : uimodel::DragPoint::Place::Rows;
    // The row at the pointer's height, wherever it is across.
    point.row = rowAt(QPoint(std::clamp(at.x(), 0, std::max(viewport()->width() - 1, 0)), at.y()));
    // The first row in view. An empty list has none there, and -1 is raised to 0.
    point.top = std::max(rowAt(QPoint(0, 0)), 0);
    point.shown = pageRows();
    window_.chooser().drag(point);
    window_.chooserChanged(ChooserChange::Selection);
}

// Ends the drag that press() began, whichever button was let go.
void TFileListBox::mouseReleaseEvent(QMouseEvent*) {
    window_.chooser().release();
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The toolkit sends a double-click in place of the second press, which would otherwise be
    // lost. The drag is ended at once, so moving before the button comes up is not taken as part
    // of the press.
    mousePressEvent(event); // a second press, as the system's lists take it
    window_.chooser().release();
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    PosixChooser& chooser = window_.chooser();
    // Unlike the folder list, this one takes all list keys, Ctrl+Space and Ctrl+A included, along
    // with the modifiers that shape the selection.
    if (const auto key = listKeyOf(*event)) {
        chooser.fileKey(*key, modifiersOf(event->modifiers()), pageRows());
        window_.chooserChanged(ChooserChange::Selection);
        return;
    }
    // Reached by a plain space as well, which is then part of the name searched for. If the search
    // declines the key, QWidget's handler passes it up, so the view's own key handling never runs.
    if (const auto typed = typedKeyOf(*event);
        typed && chooser.typeInFiles(typed->text, typed->backspace, clock_.now())) {
        window_.chooserChanged(ChooserChange::Selection);
        return;
    }
    // Nothing else changes the list: the key goes on to the window.
    QWidget::keyPressEvent(event);
}

} // namespace jr::ui
