// What the core needs before a window opens, the same for both programs.
#pragma once

namespace jr {

// Once at start-up, before the window: the fit's arithmetic on this thread, the allocator's
// set-up, and the pictures a killed run left cut put back.
void startUp();

// Pictures decode at 8 bits per pixel for the whole session when the screen has 8 or fewer.
void useScreenDepth(int bitsPerPixel);

} // namespace jr
