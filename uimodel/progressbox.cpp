// The progress box's caption and bar.
#include "uimodel/progressbox.h"

#include "base/messages.h"

namespace jr::uimodel {

namespace {
// UTF-8 as UTF-16; the run's texts are Cyrillic and ASCII, within the first plane.
std::u16string wide(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t code = extra ? c & (0x3F >> extra) : c;
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char16_t>(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}
} // namespace

std::u16string progressCaption(int written, int total) {
    return wide(messages::kWrittenCount + std::to_string(written) + messages::kWrittenOf +
                std::to_string(total));
}

BarPosition progressBar(int written, int total) {
    if (total <= 0)
        return {1, 1};
    return {written < 0 ? 0 : written > total ? total : written, total};
}

} // namespace jr::uimodel
