// The folder list and its chain to the file list.
#include "directorylistbox.h"

#include "application.h"
#include "errors.h"
#include "filelistbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <filesystem>

namespace jr::ui {

namespace {
// Shows one folder as an indented tree path with its subfolders below, and passes its picture
// names to the file list. Double-click and Enter both go through OpenRow to enter(), which reads
// the disk first, then rebuilds the rows, stores the new state, fills the file list and finally
// emits directoryChanged. Each row carries its full path as bytes, so navigation does not rely on
// the displayed text.
constexpr int kIndent = 3; // spaces a level
constexpr int kItemHeight = 16;

// The root already ends in a slash, so "/" and "usr" give "/usr", not "//usr".
QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}
} // namespace

// Works on the text alone, without asking the disk, so ".." after a symbolic link drops the link's
// name. "/a/./b//../c/" becomes "/a/c", and a relative "a/b" becomes "/a/b".
QByteArray cleanPathBytes(const QByteArray& path) {
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped.
            if (!parts.isEmpty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    QByteArray out;
    for (const QByteArray& part : parts)
        out += '/' + part;
    return out.isEmpty() ? QByteArray("/") : out;
}

QList<QByteArray> listSubfolders(const QByteArray& folder) {
    return readFolder(folder, [](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        // With an error code, an entry that cannot be examined counts as no folder instead of
        // throwing. Links to folders are followed and so listed.
        return entry.is_directory(ec);
    });
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
    // Opened after the click has been handled: opening rebuilds the list under the view.
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The row number is kept, not the item, because clear() may delete the item before the
        // queued call runs. A row that has gone by then yields an empty path, which OpenRow
        // ignores.
        const int r = row(item);
        QMetaObject::invokeMethod(
            this, [this, r] { guarded([&] { OpenRow(r); }); }, Qt::QueuedConnection);
    });
}

void TDirectoryListBox::SetDirectoryBytes(const QByteArray& folder, const QByteArray& volumeRoot) {
    enter(folder, volumeRoot, true);
}

void TDirectoryListBox::ShowDirectoryBytes(const QByteArray& folder,
                                           const QByteArray& volumeRoot) {
    enter(folder, volumeRoot, false);
}

void TDirectoryListBox::enter(const QByteArray& folder, const QByteArray& volumeRoot,
                              bool strict) {
    const QByteArray target = cleanPathBytes(folder);
    QByteArray root = cleanPathBytes(volumeRoot);
    // The added slash makes the match stop at a whole name: "/media/ab" is not below "/media/a",
    // so the root falls back to "/".
    if (!(root == "/" || target == root || target.startsWith(root + '/')))
        root = "/";
    // Read everything first: a folder that cannot be entered changes nothing. At start-up what
    // cannot be read is shown empty instead.
    QList<QByteArray> subfolders;
    // If the file list already shows this folder it is not read again, and its selection survives.
    const bool newFiles = fileList_ && target != fileList_->DirectoryBytes();
    QList<QByteArray> names;
    try {
        subfolders = listSubfolders(target);
        if (newFiles)
            names = listPictureNames(target);
    } catch (const EInOutError&) {
        // Rethrown before clear(), so both lists are still untouched.
        if (strict)
            throw;
    }

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const QByteArray& name, const QByteArray& path, int depth, const QIcon& icon) {
        // Passing the list as parent appends the item and gives the list ownership, so the order
        // of add() calls is the order of the rows.
        auto* item = new QListWidgetItem(
            icon, QString(depth * kIndent, QLatin1Char(' ')) + QFile::decodeName(name), this);
        // Decoding a name for display can lose bytes, so the path is stored undecoded.
        item->setData(Qt::UserRole, path);
        item->setSizeHint(QSize(-1, kItemHeight));
        return item;
    };
    add(root, root, 0, open);
    int depth = 0;
    QListWidgetItem* current = item(0);
    if (target != root) {
        // Skips the root and its slash. With root "/home" and target "/home/ann/pics" this leaves
        // "ann/pics", shown at depths 1 and 2, with the subfolders at depth 3, nine spaces in.
        const QByteArray rest = target.mid(root == "/" ? 1 : root.size() + 1);
        QByteArray path = root;
        for (const QByteArray& part : rest.split('/')) {
            if (part.isEmpty())
                continue;
            path = joinPath(path, part);
            current = add(part, path, ++depth, open);
        }
    }
    for (const QByteArray& name : subfolders)
        add(name, joinPath(target, name), depth + 1, closed);
    setCurrentItem(current);

    // State changes before the signal, so its receivers find both lists already at the new folder.
    root_ = root;
    directory_ = target;
    if (newFiles)
        fileList_->ShowNames(target, names);
    emit directoryChanged(QFile::decodeName(target));
}

QByteArray TDirectoryListBox::PathBytesAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toByteArray() : QByteArray();
}

void TDirectoryListBox::OpenRow(int row) {
    const QByteArray path = PathBytesAt(row);
    // Opening the current folder's own row, or a row that does not exist, does nothing.
    if (path.isEmpty() || path == directory_)
        return;
    SetDirectoryBytes(path, root_);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    // Handled before the prefix search, so these keys never reach it.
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
    // The scan starts at the top, so a folder on the open path wins over a subfolder with the same
    // prefix. Trimming removes the indent; without a match the current row stays.
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().trimmed().startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            return;
        }
    }
}

} // namespace jr::ui
