// The header read of any file's bytes: the size, the orientation and the colour mark of its
// first EXIF segment, the colour profile, and the memory its decode will take.
#include "base/errors.h"
#include "picture/jpegcodec.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the display the colours are for.
    const bool eightBit = data[0] & 1;
    const jr::Bytes bytes(data + 1, data + size);
    try {
        const jr::jpeg::Header h = jr::jpeg::readHeader(bytes, "fuzz.jpg", eightBit);
        if (h.orientation < 1 || h.orientation > 8 || h.width < 0 || h.height < 0)
            __builtin_trap();
        if (!h.profile.empty() && !jr::jpeg::isRgbProfile(h.profile.data(), h.profile.size()))
            __builtin_trap();
    } catch (const jr::Exception&) {
        // A clear error is a right answer to bad bytes.
    }
    return 0;
}
