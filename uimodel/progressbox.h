// The progress box of a long run, the same in both shells: when it shows, its caption and its
// controls' places.
#pragma once

#include "uimodel/layout.h"

#include <string>

namespace jr::uimodel {

// A run still working this long after it started shows the box; a shorter one shows none.
inline constexpr int kProgressDelayMs = 500;

// The box's client area and its controls, in pixels of a 96-DPI screen: the name of the picture
// being resized, a bar of the count, and the one button. The box is centred on the screen, as
// the message boxes are.
inline constexpr Rect kProgressClient{0, 0, 320, 99};
inline constexpr Rect kProgressName{12, 12, 296, 16};
inline constexpr Rect kProgressBar{12, 34, 296, 18};
inline constexpr Rect kProgressButton{122, 62, 75, 25};

// "Изменено рисунков: 12 из 240": written so far of those selected.
std::u16string progressCaption(int written, int total);

// The bar's position out of its range, the count itself: a run of no pictures stands full.
struct BarPosition {
    int value, range;
};
BarPosition progressBar(int written, int total);

} // namespace jr::uimodel
