// The progress box's caption and bar.
#include "uimodel/progressbox.h"

#include "uimodel/texts.h"

namespace jr::uimodel {

namespace {
std::u16string number(int n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}
} // namespace

std::u16string progressCaption(int written, int total) {
    return kProgressCaption + number(written) + kProgressOf + number(total);
}

BarPosition progressBar(int written, int total) {
    if (total <= 0)
        return {1, 1};
    return {written < 0 ? 0 : written > total ? total : written, total};
}

} // namespace jr::uimodel
