// The file list and its reading of a folder.
#include "filelistbox.h"

#include "base/errors.h"
#include "folders.h"
#include "uimodel/layout.h"

#include <QFile>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace jr::ui {

namespace {
constexpr int kItemHeight = uimodel::kFileItemHeight;
} // namespace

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
    // Every change of the selection, by the user or by a button, reaches the model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& on, const QItemSelection& off) {
                if (!model_)
                    return;
                for (const QItemSelectionRange& r : off)
                    model_->select(r.top(), r.bottom(), false);
                for (const QItemSelectionRange& r : on)
                    model_->select(r.top(), r.bottom(), true);
            });
}

QByteArray TFileListBox::DirectoryBytes() const {
    return model_ ? QByteArray::fromStdString(model_->filesFolder()) : QByteArray();
}

QByteArray TFileListBox::NameBytes(int index) const {
    return QByteArray::fromStdString(model_->fileNames().at(static_cast<std::size_t>(index)));
}

void TFileListBox::ShowNames(PosixChooser& model) {
    model_ = nullptr; // the model's flags are new already
    clear();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(model.fileNames().size()));
    for (const std::string& name : model.fileNames())
        texts.push_back(QFile::decodeName(QByteArray::fromStdString(name)));
    addItems(texts); // one insertion for all rows
    clearSelection();
    setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    model_ = &model;
    model_->selectAll(false);
}

uimodel::Choice<std::string> TFileListBox::Chosen() const {
    return model_ ? model_->choice() : uimodel::Choice<std::string>{};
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
    const int row = uimodel::firstRowWithPrefix(
        count(), prefix.toStdU16String(), [this](int i, std::u16string_view p) {
            return item(i)->text().startsWith(QStringView(p), Qt::CaseInsensitive);
        });
    if (row >= 0) {
        setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(row));
    }
}

} // namespace jr::ui
