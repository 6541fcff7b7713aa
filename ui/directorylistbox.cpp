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
constexpr int kIndent = 3; // spaces a level
constexpr int kItemHeight = 16;

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
} // namespace

QStringList listSubfolders(const QString& folder) {
    QStringList names;
    const auto entries = readFolder(folder, [](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        return entry.is_directory(ec);
    });
    for (const QByteArray& name : entries)
        names.push_back(QFile::decodeName(name));
    return names;
}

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

void TDirectoryListBox::SetDirectory(const QString& folder, const QString& volumeRoot) {
    const QString target = QDir::cleanPath(folder);
    QString root = QDir::cleanPath(volumeRoot);
    if (!(root == QLatin1String("/") || target == root ||
          target.startsWith(root + QLatin1Char('/'))))
        root = QStringLiteral("/");
    // Read everything first: a folder that cannot be entered changes nothing.
    const QStringList subfolders = listSubfolders(target);
    const bool newFiles = fileList_ && target != fileList_->Directory();
    const QList<QByteArray> names = newFiles ? listPictureNames(target) : QList<QByteArray>();

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const QString& text, const QString& path, int depth, const QIcon& icon) {
        auto* item =
            new QListWidgetItem(icon, QString(depth * kIndent, QLatin1Char(' ')) + text, this);
        item->setData(Qt::UserRole, path);
        item->setSizeHint(QSize(-1, kItemHeight));
        return item;
    };
    add(root, root, 0, open);
    int depth = 0;
    QListWidgetItem* current = item(0);
    if (target != root) {
        const QString rest = target.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
        QString path = root;
        for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path = joinPath(path, part);
            current = add(part, path, ++depth, open);
        }
    }
    for (const QString& name : subfolders)
        add(name, joinPath(target, name), depth + 1, closed);
    setCurrentItem(current);

    root_ = root;
    directory_ = target;
    if (newFiles)
        fileList_->ShowNames(target, names);
    emit directoryChanged(target);
}

QString TDirectoryListBox::PathAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void TDirectoryListBox::OpenRow(int row) {
    const QString path = PathAt(row);
    if (path.isEmpty() || path == directory_)
        return;
    SetDirectory(path, root_);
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
    if (prefix.isEmpty() || count() == 0)
        return;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().trimmed().startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            return;
        }
    }
}

} // namespace jr::ui
