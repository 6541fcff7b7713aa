// The file list and its reading of a folder.
#include "filelistbox.h"

#include "errors.h"

#include <QCollator>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace jr::ui {

namespace {
constexpr int kItemHeight = 13;

bool matchesMask(const QByteArray& name) {
    // "*.jpg" with letter case ignored, as the chooser matches it.
    return name.size() > 4 && name.right(4).toLower() == ".jpg";
}
} // namespace

QList<QByteArray>
readFolder(const QString& folder,
           const std::function<bool(const std::filesystem::directory_entry&)>& keep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec)
        throw EInOutError::fromErrno(ec.value());
    QList<QByteArray> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            throw EInOutError::fromErrno(ec.value());
        const QByteArray name = QByteArray::fromStdString(it->path().filename().string());
        if (!name.startsWith('.') && keep(*it))
            names.push_back(name);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QByteArray& a, const QByteArray& b) {
        return collator.compare(QFile::decodeName(a), QFile::decodeName(b)) < 0;
    });
    return names;
}

QList<QByteArray> listPictureNames(const QString& folder) {
    return readFolder(folder, [](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        // Folders, devices and broken links are left out.
        return matchesMask(QByteArray::fromStdString(entry.path().filename().string())) &&
               entry.is_regular_file(ec);
    });
}

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
}

void TFileListBox::SetDirectory(const QString& folder) {
    if (folder == directory_)
        return;
    ShowNames(folder, listPictureNames(folder));
}

void TFileListBox::ShowNames(const QString& folder, const QList<QByteArray>& names) {
    directory_ = folder;
    clear();
    for (const QByteArray& name : names) {
        auto* item = new QListWidgetItem(QFile::decodeName(name), this);
        item->setData(Qt::UserRole, name);
        item->setSizeHint(QSize(-1, kItemHeight));
    }
    clearSelection();
    setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
}

QString TFileListBox::Name(int index) const {
    return item(index)->text();
}

QByteArray TFileListBox::NameBytes(int index) const {
    return item(index)->data(Qt::UserRole).toByteArray();
}

bool TFileListBox::Selected(int index) const {
    return item(index)->isSelected();
}

void TFileListBox::SetSelected(int index, bool on) {
    item(index)->setSelected(on);
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    if (!search_.feed(*event)) {
        QListWidget::keyPressEvent(event);
        return;
    }
    if (count() == 0)
        return;
    const QString& prefix = search_.prefix();
    if (prefix.isEmpty()) {
        setCurrentRow(0, QItemSelectionModel::NoUpdate);
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            scrollToItem(item(i));
            return;
        }
    }
}

} // namespace jr::ui
