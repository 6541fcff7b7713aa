// The EXIF reader: an APP1 payload, as read from any file, for the orientation and the colour
// mark. Each must end in a value in its range, reading only inside the payload.
#include "picture/exif.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A copy of just this size, so that a read past its end is caught.
    const std::vector<uint8_t> payload(data, data + size);
    const int orientation = jr::exifOrientation(payload.data(), payload.size());
    if (orientation < 1 || orientation > 8)
        __builtin_trap();
    (void)jr::exifAdobeRgbMark(payload.data(), payload.size());
    return 0;
}
