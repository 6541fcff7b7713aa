// The drive selector: the mounted volumes, each with a picture of its kind.
#pragma once

#include "volumes.h"

#include <QComboBox>
#include <vector>

namespace jr::ui {

class TDirectoryListBox;

class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TDriveComboBox(QWidget* parent = nullptr,
                            std::vector<Volume> volumes = mountedVolumes());

    void SetDirList(TDirectoryListBox* list);
    const std::vector<Volume>& Volumes() const { return volumes_; }
    // Selects the volume of folder without changing the folder list.
    void ShowVolumeOf(const QString& folder);
    // The volume chosen; enters its root when it is not the folder list's volume.
    void ChooseVolume(int index);

  private:
    std::vector<Volume> volumes_;
    TDirectoryListBox* dirList_ = nullptr;
};

} // namespace jr::ui
