// The folder list and its chain to the file list.
#include "directorylistbox.h"

#include "application.h"
#include "base/errors.h"
#include "filelistbox.h"
#include "uimodel/layout.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

namespace jr::ui {

namespace {
constexpr int kIndent = 3; // spaces a level
constexpr int kItemHeight = uimodel::kFolderItemHeight;
} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
    // Opened after the click has been handled: opening rebuilds the list under the view.
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int r = row(item);
        QMetaObject::invokeMethod(
            this, [this, r] { guarded([&] { OpenRow(r); }); }, Qt::QueuedConnection);
    });
}

void TDirectoryListBox::SetDirectoryBytes(const QByteArray& folder, const QByteArray& volumeRoot) {
    enter(folder, volumeRoot, true);
}

void TDirectoryListBox::ShowDirectoryBytes(const QByteArray& folder, const QByteArray& volumeRoot) {
    enter(folder, volumeRoot, false);
}

void TDirectoryListBox::enter(const QByteArray& folder, const QByteArray& volumeRoot, bool strict) {
    // The model reads everything first: a folder that cannot be entered changes nothing.
    showChooser(chooser_.enter(folder.toStdString(), volumeRoot.toStdString(), strict));
}

void TDirectoryListBox::showChooser(bool newFiles) {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const auto& row : chooser_.folderRows()) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(row.name));
        auto* item = new QListWidgetItem(
            row.open ? open : closed, QString(row.depth * kIndent, QLatin1Char(' ')) + name, this);
        // The indentation is drawn; a screen reader says the folder's name.
        item->setData(Qt::AccessibleTextRole, name);
        item->setSizeHint(QSize(-1, kItemHeight));
    }
    setCurrentRow(chooser_.currentRow());
    if (newFiles && fileList_)
        fileList_->ShowNames(chooser_);
    emit directoryChanged(Directory());
}

QByteArray TDirectoryListBox::PathBytesAt(int row) const {
    const auto& rows = chooser_.folderRows();
    return row >= 0 && row < static_cast<int>(rows.size())
               ? QByteArray::fromStdString(rows[static_cast<std::size_t>(row)].path)
               : QByteArray();
}

void TDirectoryListBox::OpenRow(int row) {
    const PosixChooser::Opened opened = chooser_.openRow(row);
    if (opened != PosixChooser::Opened::Nothing)
        showChooser(opened == PosixChooser::Opened::NewFiles);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        guarded([&] { OpenRow(currentRow()); });
        return;
    }
    if (!search_.feed(*event)) {
        QListWidget::keyPressEvent(event);
        return;
    }
    const QString& prefix = search_.prefix();
    if (count() == 0)
        return;
    if (prefix.isEmpty()) { // as in the file list: back to the first entry
        setCurrentRow(0);
        return;
    }
    const int row = uimodel::firstRowWithPrefix(
        count(), prefix.toStdU16String(), [this](int i, std::u16string_view p) {
            return item(i)->text().trimmed().startsWith(QStringView(p), Qt::CaseInsensitive);
        });
    if (row >= 0)
        setCurrentRow(row);
}

} // namespace jr::ui
