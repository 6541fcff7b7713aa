// The colour profile's collection and its checks: the input is cut into ICC_PROFILE chunks,
// each with a number and a count taken from the input, put into a small valid picture, and
// read back. A profile kept must be whole, well formed and for RGB colours.
#include "base/errors.h"
#include "picture/jpegcodec.h"
#include "testkit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const std::vector<uint8_t>& basePicture() {
    static const std::vector<uint8_t> picture = jr::testkit::makeJpeg(jr::testkit::Fixture{});
    return picture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t>& base = basePicture();
    jr::Bytes file(base.begin(), base.begin() + 2); // SOI
    // Chunks: a number, a count, a length of up to 255 bytes, the bytes.
    std::size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t number = data[at], count = data[at + 1];
        const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
        at += 3;
        const std::size_t segment = 2 + 12 + 2 + length;
        const uint8_t head[] = {0xFF, 0xE2, uint8_t(segment >> 8), uint8_t(segment & 0xFF)};
        file.insert(file.end(), head, head + 4);
        const char tag[] = "ICC_PROFILE";
        file.insert(file.end(), tag, tag + 12);
        file.push_back(number);
        file.push_back(count);
        file.insert(file.end(), data + at, data + at + length);
        at += length;
    }
    file.insert(file.end(), base.begin() + 2, base.end());
    try {
        const jr::jpeg::Header h = jr::jpeg::readHeader(file, "fuzz.jpg", false);
        if (!h.profile.empty() && !jr::jpeg::isRgbProfile(h.profile.data(), h.profile.size()))
            __builtin_trap();
        // The check itself over the raw input, of just its size.
        const std::vector<uint8_t> raw(data, data + size);
        (void)jr::jpeg::isRgbProfile(raw.data(), raw.size());
    } catch (const jr::Exception&) {
    }
    return 0;
}
