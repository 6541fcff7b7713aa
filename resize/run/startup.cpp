// The core's start-up.
#include "run/startup.h"

#include "base/freememory.h"
#include "files/recovery.h"
#include "picture/fit.h"
#include "picture/jpegimage.h"

namespace jr {

void startUp() {
    // Threads may start at 53-bit x87 precision: the fit rule needs the full 64 bits.
    prepareArithmetic();
    tuneAllocator();
    // Before anything else touches a picture.
    recoverInterruptedWrites();
}

void useScreenDepth(int bitsPerPixel) {
    TJPEGImage::setDefaultPixelFormat(bitsPerPixel <= 8 ? TJPEGPixelFormat::jf8Bit
                                                        : TJPEGPixelFormat::jf24Bit);
}

} // namespace jr
