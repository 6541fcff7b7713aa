// The drive selector and its chain to the folder list.
#include "drivecombobox.h"

#include "application.h"
#include "directorylistbox.h"

#include <QSignalBlocker>
#include <QStyle>

namespace jr::ui {

namespace {
QStyle::StandardPixmap pictureOf(VolumeKind kind) {
    switch (kind) {
    case VolumeKind::Removable:
        return QStyle::SP_DriveFDIcon;
    case VolumeKind::Network:
        return QStyle::SP_DriveNetIcon;
    case VolumeKind::Optical:
        return QStyle::SP_DriveCDIcon;
    case VolumeKind::Fixed:
    case VolumeKind::Ram:
        break;
    }
    return QStyle::SP_DriveHDIcon;
}
} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent, std::vector<Volume> volumes)
    : QComboBox(parent), volumes_(std::move(volumes)) {
    for (const Volume& v : volumes_)
        addItem(style()->standardIcon(pictureOf(v.kind)), v.displayText(), v.mountPath);
    // Every change of the selection, by mouse or keyboard, takes effect at once.
    connect(this, &QComboBox::currentIndexChanged, this,
            [this](int index) { guarded([&] { ChooseVolume(index); }); });
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
    dirList_ = list;
    connect(list, &TDirectoryListBox::directoryChanged, this,
            [this](const QString& folder) { ShowVolumeOf(folder); });
}

void TDriveComboBox::ShowVolumeOf(const QString& folder) {
    const QSignalBlocker block(this);
    setCurrentIndex(volumeOf(volumes_, folder));
}

void TDriveComboBox::ChooseVolume(int index) {
    if (!dirList_ || index < 0 || index >= static_cast<int>(volumes_.size()))
        return;
    const QString& root = volumes_[index].mountPath;
    if (volumeOf(volumes_, dirList_->Directory()) == index)
        return;
    try {
        dirList_->SetDirectory(root, root);
    } catch (...) {
        // The lists keep their folder; so does the selector.
        ShowVolumeOf(dirList_->Directory());
        throw;
    }
}

} // namespace jr::ui
