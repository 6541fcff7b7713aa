// The drive selector.
#include "drivecombobox.h"

#include "application.h"

#include <QSignalBlocker>
#include <QStyle>

namespace jr::ui {

namespace {
// Fixed and Ram leave the switch for the hard disk picture. Without a default case, a compiler
// that checks enum switches can report a kind added later.
QStyle::StandardPixmap pictureOf(uimodel::VolumeKind kind) {
    switch (kind) {
    case uimodel::VolumeKind::Removable:
        return QStyle::SP_DriveFDIcon;
    case uimodel::VolumeKind::Network:
        return QStyle::SP_DriveNetIcon;
    case uimodel::VolumeKind::Optical:
        return QStyle::SP_DriveCDIcon;
    case uimodel::VolumeKind::Fixed:
    case uimodel::VolumeKind::Ram:
        break;
    }
    return QStyle::SP_DriveHDIcon;
}
} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent, ChooserWindow& window)
    : QComboBox(parent), window_(window) {
    // Every change of the selection, by mouse or keyboard, takes effect at once.
    connect(this, &QComboBox::currentIndexChanged, this,
            [this](int index) { guarded([&] { ChooseVolume(index); }); });
}

void TDriveComboBox::draw() {
    // Clearing, adding and selecting all change the current index. Unblocked, that would call
    // ChooseVolume() and enter a folder in the middle of drawing.
    const QSignalBlocker block(this);
    clear();
    // The entries keep the chooser's order, so an index here is also the chooser's volume index.
    for (const auto& v : window_.chooser().volumes())
        addItem(style()->standardIcon(pictureOf(v.kind)), QString::fromStdString(v.text));
    setCurrentIndex(window_.chooser().volumeRow());
}

void TDriveComboBox::drawVolume() {
    const QSignalBlocker block(this);
    setCurrentIndex(window_.chooser().volumeRow());
}

void TDriveComboBox::ChooseVolume(int index) {
    // By now the selector already shows the new pick. If entering fails, it is set back first, and
    // the error then travels on to the caller, which for a user's pick is guarded().
    try {
        window_.entered(window_.chooser().chooseVolume(index));
    } catch (...) {
        // The lists keep their folder; so does the selector.
        drawVolume();
        throw;
    }
}

} // namespace jr::ui
