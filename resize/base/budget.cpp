// The memory budget of a picture.
#include "base/budget.h"

#include "base/freememory.h"

#include <algorithm>
#include <climits>

namespace jr::budget {

namespace {
// Estimates in bytes what a picture's steps take, and compares needs with the memory free now. The
// estimates build on each other: stepBytes adds the bitmap, the decoder's share and encodeBytes,
// which itself adds coefficients to the output reserve. Negative dimensions count as zero, and
// products are formed in size_t rather than 32-bit integers.
std::size_t side(int32_t v) {
    return static_cast<std::size_t>(std::max(v, 0));
}
} // namespace

std::size_t available() {
    return availableMemory();
}

unsigned workersFor(unsigned asked, std::size_t jobs) {
    const std::size_t room = available() / kWorkerOverhead;
    // With 100 MB free, room is 3, so 8 asked workers and 5 jobs give 3. Scarce memory still
    // leaves one worker; no jobs give none.
    return static_cast<unsigned>(
        std::min<std::size_t>({asked, jobs, std::max<std::size_t>(room, 1)}));
}

bool fitsBeside(std::size_t need, std::size_t held, std::size_t free) {
    // The first test must stay first: it keeps the unsigned subtraction from wrapping round.
    return need <= free && held <= free - need;
}

std::size_t bitmapBytes(int32_t width, int32_t height) {
    return side(width) * 3 * side(height);
}

std::size_t decoderBlocks(std::size_t across, std::size_t down, int hSamp, int vSamp) {
    const std::size_t h = static_cast<std::size_t>(std::max(hSamp, 1));
    const std::size_t v = static_cast<std::size_t>(std::max(vSamp, 1));
    // Each direction is rounded up to its factor: 5 by 3 blocks at 2 x 2 count as 6 by 4, so 24.
    return (across + h - 1) / h * h * ((down + v - 1) / v * v);
}

std::size_t coefficientBytes(std::size_t blocks) {
    return blocks * kBlockBytes;
}

std::size_t twoPassQuantizeBytes(int32_t width, int32_t height) {
    const std::size_t rows = (side(height) + 15) / 16 * 16;
    return side(width) * 3 * rows + (std::size_t{1} << 17);
}

std::size_t profileBytes(std::size_t length) {
    return 2 * length;
}

std::size_t outputReserve(int32_t width, int32_t height) {
    return side(width) * side(height) / 4 + 4096;
}

std::size_t encodeBytes(int32_t width, int32_t height, bool progressive) {
    std::size_t bytes = outputReserve(width, height);
    if (progressive) {
        // Luminance in blocks padded to the 2 x 2 MCU, the two chrominance planes at half size.
        const std::size_t w = side(width), h = side(height);
        // A width of 100 spans 7 MCUs: 14 luminance blocks across, 7 for each chrominance plane.
        const std::size_t lumaAcross = (w + 15) / 16 * 2, lumaDown = (h + 15) / 16 * 2;
        const std::size_t chromaAcross = (w + 15) / 16, chromaDown = (h + 15) / 16;
        bytes += coefficientBytes(lumaAcross * lumaDown + 2 * chromaAcross * chromaDown);
    }
    return bytes;
}

std::size_t stepBytes(std::size_t decodeBytes, int32_t newWidth, int32_t newHeight,
                      bool progressive) {
    return bitmapBytes(newWidth, newHeight) + decodeBytes +
           encodeBytes(newWidth, newHeight, progressive);
}

long libjpegCap() {
    // Without the clamp, a size above LONG_MAX could turn negative in the cast.
    return static_cast<long>(
        std::min<std::size_t>(available(), static_cast<std::size_t>(LONG_MAX)));
}

} // namespace jr::budget
