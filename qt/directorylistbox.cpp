// The folder list.
#include "directorylistbox.h"

#include "application.h"
#include "base/errors.h"

#include "uimodel/layout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace jr::ui {

namespace {

// Painting, size hints and paging share this height; pageRows() counts wrongly if the rows are
// drawn at another.
constexpr int kItemHeight = uimodel::kFolderItemHeight;
// The item data slot through which draw() hands a row's depth to the delegate.
constexpr int kDepthRole = Qt::UserRole + 1;

// A row draws its picture and its name where the chooser places them for its depth.
class FolderRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The offsets for picture and text are counted from the row's left edge.
        const uimodel::FolderRowPlace place =
            uimodel::folderRowPlace(index.data(kDepthRole).toInt());
        QStyleOptionViewItem row = option;
        // Fills in the item's text and icon, which are drawn by hand further down.
        initStyleOption(&row, index);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // The row's background and highlight across its whole width.
        QStyleOptionViewItem back = row;
        // With text and icon emptied, the style paints only background and highlight. Otherwise it
        // would also draw both at the unindented place.
        back.text.clear();
        back.icon = QIcon();
        style->drawControl(QStyle::CE_ItemViewItem, &back, painter, view);
        const QRect r = option.rect;
        const int side = place.iconSide;
        // Centred in height: a picture of side 16 in a row 20 high starts 2 pixels down.
        row.icon.paint(painter,
                       QRect(r.left() + place.icon, r.top() + (r.height() - side) / 2, side, side));
        // The width shrinks by the indent, so the text still ends at the row's right edge: a row
        // 200 wide with text at 40 leaves 160.
        const QRect text(r.left() + place.text, r.top(), r.width() - place.text, r.height());
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row.text);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent, ChooserWindow& window)
    : QListWidget(parent), window_(window) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
    // The list does not take ownership of a delegate; being its parent is what deletes it.
    setItemDelegate(new FolderRowDelegate(this));
}

// File names are bytes that need not decode cleanly, so the way back from the shown text may lead
// to a different name.
QByteArray TDirectoryListBox::DirectoryBytes() const {
    return QByteArray::fromStdString(window_.chooser().folder());
}

QString TDirectoryListBox::Root() const {
    return QFile::decodeName(QByteArray::fromStdString(window_.chooser().root()));
}

void TDirectoryListBox::SetDirectory(const QString& folder, const QString& volumeRoot) {
    // The chooser reads everything first: a folder that cannot be entered changes nothing.
    const bool newFiles = window_.chooser().enter(
        QFile::encodeName(folder).toStdString(), QFile::encodeName(volumeRoot).toStdString(), true);
    // enter() tells whether the file names changed too. If it throws, this line is not reached and
    // the window hears of no change.
    window_.chooserChanged(newFiles ? ChooserChange::Names : ChooserChange::Folders);
}

// A row outside the list, such as -1, gives an empty path.
QByteArray TDirectoryListBox::PathBytesAt(int row) const {
    const auto& rows = window_.chooser().folderRows();
    return row >= 0 && row < static_cast<int>(rows.size())
               ? QByteArray::fromStdString(rows[static_cast<std::size_t>(row)].path)
               : QByteArray();
}

void TDirectoryListBox::OpenRow(int row) {
    window_.entered(window_.chooser().openRow(row));
}

// Items are added in the order of the chooser's rows, so a list row serves directly as an index
// into folderRows(). Clearing deletes the old items, so no item pointer may be held across this
// call.
void TDirectoryListBox::draw() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const auto& row : window_.chooser().folderRows()) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(row.name));
        auto* item = new QListWidgetItem(row.open ? open : closed, name, this);
        item->setData(kDepthRole, row.depth);
        item->setSizeHint(QSize(-1, kItemHeight));
    }
    drawHighlight();
}

// The chooser owns the highlight and the view follows it. A row out of range leaves the view as it
// is.
void TDirectoryListBox::drawHighlight() {
    const int row = window_.chooser().highlightedRow();
    if (row >= 0 && row < count()) {
        setCurrentRow(row);
        scrollToItem(item(row));
    }
}

int TDirectoryListBox::rowAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    return index.isValid() ? index.row() : -1;
}

// Counts whole rows: a viewport 100 high with rows of 20 gives 5. A viewport lower than one row
// would give 0, and a page key could then not move, so the least is 1.
int TDirectoryListBox::pageRows() const {
    return std::max(viewport()->height() / kItemHeight, 1);
}

// The base class is not called, since its own selection would compete with the chooser's. A click
// below the last row passes -1.
void TDirectoryListBox::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    window_.chooser().highlight(rowAt(event->position().toPoint()));
    window_.chooserChanged(ChooserChange::Highlight);
}

// Left empty so that dragging does not move the highlight, as the base class would do.
void TDirectoryListBox::mouseMoveEvent(QMouseEvent*) {}

void TDirectoryListBox::mouseReleaseEvent(QMouseEvent*) {}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The row is copied into the queued call, because the event is gone when that runs. The call
    // is dropped if the list is destroyed first, and its errors are caught inside it, as it is run
    // straight from the event loop.
    const int row = rowAt(event->position().toPoint());
    if (row < 0)
        return;
    // Opened after the click has been handled: opening rebuilds the list under the view.
    QMetaObject::invokeMethod(
        this, [this, row] { guarded([&] { OpenRow(row); }); }, Qt::QueuedConnection);
}

// Tried in turn: Enter opens, movement keys move the highlight, and typed text searches. The first
// that applies ends the handling.
void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    PosixChooser& chooser = window_.chooser();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        guarded([&] { window_.entered(chooser.openHighlighted()); });
        return;
    }
    // Selecting with Ctrl+Space or Ctrl+A has no meaning where one row is highlighted. Both fall
    // through, and since typedKeyOf() refuses keys with Ctrl, they reach the window. A plain space
    // is no list key and goes to the search.
    if (const auto key = listKeyOf(*event);
        key && *key != uimodel::ListKey::Space && *key != uimodel::ListKey::SelectAll) {
        chooser.folderKey(*key, pageRows());
        window_.chooserChanged(ChooserChange::Highlight);
        return;
    }
    // A key the search declines also goes on. It is passed to QWidget's handler, not
    // QListWidget's, whose own keyboard search and movement would bypass the chooser.
    if (const auto typed = typedKeyOf(*event);
        typed && chooser.typeInFolders(typed->text, typed->backspace, clock_.now())) {
        window_.chooserChanged(ChooserChange::Highlight);
        return;
    }
    // Nothing else changes the list: the key goes on to the window.
    QWidget::keyPressEvent(event);
}

} // namespace jr::ui
