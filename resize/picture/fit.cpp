// The fit rule at 64-bit-significand precision, ties to even, as the x87 unit computes it.
#include "picture/fit.h"

#include "base/errors.h"
#include "base/messages.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace jr {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the fit rule needs long double with a 64-bit significand (x87 extended)");

namespace {

// Rounds an extended value to the nearest integer, halves to even, as FISTP does.
int32_t roundToInt32(long double value) {
    if (!std::isfinite(value) || value >= 2147483647.5L || value <= -2147483648.5L)
        throw EInvalidOp(messages::kInvalidOp);
    // The rounding mode is never changed in this process, so nearbyint rounds halves to even.
    return static_cast<int32_t>(std::nearbyintl(value));
}

} // namespace

void prepareArithmetic() {
    std::fesetround(FE_TONEAREST);
#if defined(__i386__) || defined(__x86_64__)
    // Precision control, bits 8 and 9 of the control word: 11 is the 64-bit significand.
    unsigned short cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<unsigned short>(cw | 0x300);
    __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

FitResult fitPicture(int32_t width, int32_t height, const std::function<int32_t()>& widthLimit,
                     const std::function<int32_t()>& heightLimit) {
    const bool landscape = height <= width;
    const int32_t side = landscape ? width : height;
    const int32_t limit = landscape ? widthLimit() : heightLimit();

    if (side == 0) {
        if (limit == 0)
            throw EInvalidOp(messages::kInvalidOp);
        throw EZeroDivide(messages::kZeroDivide);
    }
    const long double quotient = static_cast<long double>(limit) / static_cast<long double>(side);
    const double factor = static_cast<double>(quotient);
    if (!std::isfinite(factor))
        throw EOverflow(messages::kOverflow);

    FitResult result;
    result.factor = factor;
    // The products stay extended: rounding them to double first would change some results.
    result.newWidth = roundToInt32(static_cast<long double>(width) * factor);
    result.newHeight = roundToInt32(static_cast<long double>(height) * factor);
    return result;
}

} // namespace jr
