// The fit rule: one scale factor from the picture's longer side and that side's limit.
#pragma once

#include <cstdint>
#include <functional>

namespace jr {

struct FitResult {
    double factor;
    int32_t newWidth;
    int32_t newHeight;
};

// Sets what the fit rule's arithmetic depends on for the calling thread: rounding to nearest,
// and on x86 the x87 unit's full 64-bit precision (threads may start at 53 bits). Called at
// start-up and by every thread that fits pictures.
void prepareArithmetic();

// Only the limit of the governing side is asked for; the other callback is never called.
// Raises EZeroDivide, EInvalidOp or EOverflow where the x87 unit with those exceptions unmasked
// would.
FitResult fitPicture(int32_t width, int32_t height, const std::function<int32_t()>& widthLimit,
                     const std::function<int32_t()>& heightLimit);

} // namespace jr
