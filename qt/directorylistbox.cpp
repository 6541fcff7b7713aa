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

constexpr int kItemHeight = uimodel::kFolderItemHeight;
// Where draw() stores a row's depth and the delegate's paint() reads it.
constexpr int kDepthRole = Qt::UserRole + 1;

// A row draws its picture and its name where the chooser places them for its depth.
class FolderRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in three layers: the style's background over the full width, then the picture, then
    // the name, the last two at the offsets that folderRowPlace gives for the row's depth.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const uimodel::FolderRowPlace place =
            uimodel::folderRowPlace(index.data(kDepthRole).toInt());
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // The row's background and highlight across its whole width.
        QStyleOptionViewItem back = row;
        // Emptied in the copy only, so that the style draws the bare background; the picture and
        // name are still taken from row below.
        back.text.clear();
        back.icon = QIcon();
        style->drawControl(QStyle::CE_ItemViewItem, &back, painter, view);
        const QRect r = option.rect;
        const int side = place.iconSide;
        // Centred in the height: a picture of 16 in a row of 20 starts (20 - 16) / 2 = 2 pixels
        // down.
        row.icon.paint(painter,
                       QRect(r.left() + place.icon, r.top() + (r.height() - side) / 2, side, side));
        // Runs from the name's offset to the row's right edge: offset 40 in a row 200 wide leaves
        // 160.
        const QRect text(r.left() + place.text, r.top(), r.width() - place.text, r.height());
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row.text);
    }
    // The height must be the one handed to TChooserList, which divides by it to count the rows in
    // view.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent, ChooserWindow& window)
    : TChooserList(parent, window, uimodel::ListId::Folders, kItemHeight) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
    // The view does not take ownership of a delegate; having the list as its parent is what
    // deletes it.
    setItemDelegate(new FolderRowDelegate(this));
}

QByteArray TDirectoryListBox::DirectoryBytes() const {
    return QByteArray::fromStdString(window_.chooser().folder());
}

void TDirectoryListBox::SetDirectory(const QString& folder, const QString& volumeRoot) {
    // The chooser reads everything first: a folder that cannot be entered changes nothing.
    const bool newFiles = window_.chooser().enter(
        QFile::encodeName(folder).toStdString(), QFile::encodeName(volumeRoot).toStdString(), true);
    // Reached only when enter() has not thrown. Its result picks what is announced: the file names
    // when they were read anew, otherwise the folders alone.
    window_.chooserChanged(newFiles ? ChooserChange::Names : ChooserChange::Folders);
}

QByteArray TDirectoryListBox::PathBytesAt(int row) const {
    const auto& rows = window_.chooser().folderRows();
    // Compared as signed numbers, so -1 is refused here instead of turning into a huge index. A
    // row outside the list gives an empty path.
    return row >= 0 && row < static_cast<int>(rows.size())
               ? QByteArray::fromStdString(rows[static_cast<std::size_t>(row)].path)
               : QByteArray();
}

// Not guarded: an error in opening passes to the caller, with entered() not called.
void TDirectoryListBox::OpenRow(int row) {
    window_.entered(window_.chooser().openRow(row));
}

// Builds every row anew. clear() deletes the old items, so no item pointer or index from before
// may be used afterwards, and the highlight can be set only once the new rows are in.
void TDirectoryListBox::draw() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const auto& row : window_.chooser().folderRows()) {
        // Decoded for showing only. Paths are looked up by row in the chooser, so a name that does
        // not decode cleanly can still be opened.
        const QString name = QFile::decodeName(QByteArray::fromStdString(row.name));
        auto* item = new QListWidgetItem(row.open ? open : closed, name, this);
        item->setData(kDepthRole, row.depth);
        item->setSizeHint(QSize(-1, kItemHeight));
    }
    drawHighlight();
}

void TDirectoryListBox::drawHighlight() {
    // When the chooser's row is not among those drawn, the current row and the scroll position
    // stay as they are.
    const int row = window_.chooser().highlightedRow();
    if (row >= 0 && row < count()) {
        setCurrentRow(row);
        scrollToItem(item(row));
    }
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Worked out now, since the mouse event is gone when the queued call runs; the lambda carries
    // its own copy.
    const uimodel::ListEvent click = pointerEvent(uimodel::ListEvent::Kind::DoubleClick, *event);
    // With the list as context object, the call is dropped if the list is destroyed first. It is
    // guarded because it runs straight from the event loop, outside any handler's guard.
    QMetaObject::invokeMethod(
        this, [this, click] { guarded([&] { forward(click); }); }, Qt::QueuedConnection);
}

} // namespace jr::ui
