// The file list and its reading of a folder.
#include "filelistbox.h"

#include "errors.h"

#include <QCollator>
#include <QFile>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace jr::ui {

namespace {
constexpr int kItemHeight = 13;

// The name part of a path, as bytes.
QByteArray nameOf(const std::filesystem::path& path) {
    const std::string& native = path.native();
    return QByteArray::fromStdString(native.substr(native.find_last_of('/') + 1));
}

bool matchesMask(const QByteArray& name) {
    // "*.jpg" with letter case ignored, as the chooser matches it.
    return name.size() > 4 && name.right(4).toLower() == ".jpg";
}
} // namespace

QList<QByteArray>
readFolder(const QByteArray& folder,
           const std::function<bool(const std::filesystem::directory_entry&)>& keep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.toStdString()), ec);
    if (ec)
        throw EInOutError::fromErrno(ec.value());
    struct Entry {
        QByteArray name;
        QCollatorSortKey key;
    };
    // Sort keys of the locale's collation do not all honour case insensitivity: the keys are
    // made from the lower-case names.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            throw EInOutError::fromErrno(ec.value());
        const QByteArray name = nameOf(it->path());
        if (!name.startsWith('.') && keep(*it))
            entries.push_back({name, collator.sortKey(QFile::decodeName(name).toLower())});
    }
    // One key per name, compared many times: thousands of names sort in a few milliseconds.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
    QList<QByteArray> names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry& e : entries)
        names.push_back(std::move(e.name));
    return names;
}

QList<QByteArray> listPictureNames(const QByteArray& folder) {
    return readFolder(folder, [](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        // Folders, devices and broken links are left out.
        return matchesMask(nameOf(entry.path())) && entry.is_regular_file(ec);
    });
}

namespace {
// Every row is ItemHeight pixels high; one delegate says so for all of them.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};
} // namespace

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
}

void TFileListBox::SetDirectoryBytes(const QByteArray& folder) {
    if (folder == directory_)
        return;
    ShowNames(folder, listPictureNames(folder));
}

void TFileListBox::ShowNames(const QByteArray& folder, const QList<QByteArray>& names) {
    directory_ = folder;
    clear();
    names_ = names;
    QStringList texts;
    texts.reserve(names.size());
    for (const QByteArray& name : names)
        texts.push_back(QFile::decodeName(name));
    addItems(texts); // one insertion for all rows
    clearSelection();
    setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
}

QString TFileListBox::Name(int index) const {
    return item(index)->text();
}

bool TFileListBox::Selected(int index) const {
    return item(index)->isSelected();
}

void TFileListBox::SetSelected(int index, bool on) {
    item(index)->setSelected(on);
}

void TFileListBox::SelectAllNames() {
    if (count() == 0)
        return;
    const QItemSelection all(model()->index(0, 0), model()->index(count() - 1, 0));
    selectionModel()->select(all, QItemSelectionModel::Select);
}

void TFileListBox::ClearAllNames() {
    selectionModel()->clearSelection();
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
