// The whole step from a file's bytes in memory to the new file's bytes: load, fit, draw,
// encode, at small limits. Pictures whose header says more than a few megapixels are left out,
// so that every input ends in a fraction of a second.
#include "base/errors.h"
#include "picture/jpegcodec.h"
#include "run/step.h"

#include <cstddef>
#include <cstdint>

namespace {
constexpr int64_t kMaxPixels = int64_t{4} << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes are the limits, 1 to 256 pixels.
    const int32_t width = data[0] + 1, height = data[1] + 1;
    const jr::Bytes bytes(data + 2, data + size);
    try {
        const jr::jpeg::Header h = jr::jpeg::readHeader(bytes, "fuzz.jpg", false);
        if (int64_t{h.width} * h.height > kMaxPixels)
            return 0;
        jr::PictureStep step(bytes, "fuzz.jpg", width, height);
        const jr::Bytes out = step.finish();
        // What is written is a picture again, within the limits.
        const jr::jpeg::Header back = jr::jpeg::readHeader(out, "out.jpg", false);
        if (back.width < 1 || back.height < 1 || (back.width > width && back.height > height))
            __builtin_trap();
    } catch (const jr::Exception&) {
    }
    return 0;
}
