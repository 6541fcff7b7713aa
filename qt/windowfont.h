// The font the window and the boxes are laid out for, carried by the program itself.
#pragma once

#include <QFont>

namespace jr::ui {

// Liberation Sans (the metrics of the face the layout was drawn with) at 11 pixels, from the
// program's own resources, so that every caption fits on any machine; DejaVu Sans fills in
// glyphs it lacks. Also makes sure the program's resources are registered.
QFont windowFont();

} // namespace jr::ui
