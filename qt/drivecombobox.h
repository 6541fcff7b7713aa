// The drive selector: the chooser's volumes, each with a picture of its kind; the one picked
// goes to the chooser, and the selector shows the volume of the lists' folder.
#pragma once

#include "chooserwindow.h"

#include <QComboBox>

namespace jr::ui {

class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    TDriveComboBox(QWidget* parent, ChooserWindow& window);

    // Draws the chooser's volumes, or the current one alone.
    void draw();
    void drawVolume();
    // The volume chosen; enters its folder when it is not the lists' volume.
    void ChooseVolume(int index);

  private:
    ChooserWindow& window_;
};

} // namespace jr::ui
