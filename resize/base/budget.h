// What one picture costs in memory and what the machine has: the one place where the run, the
// step, the codec and the bitmap ask. A change to the decoder or the encoder changes its rule here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jr::budget {

// Memory the process can take now (freememory.h).
std::size_t available();

// Address space and pools one worker thread takes besides its picture: its stack and its share
// of the allocator's arenas.
inline constexpr std::size_t kWorkerOverhead = std::size_t{32} << 20;

// As many of the asked workers as there are jobs and as memory can carry besides the pictures.
unsigned workersFor(unsigned asked, std::size_t jobs);

// Whether `need` more bytes may be taken beside `held` that are counted already, with `free`
// bytes free (available(), read a moment before).
bool fitsBeside(std::size_t need, std::size_t held, std::size_t free);

// The new bitmap: three bytes a pixel.
std::size_t bitmapBytes(int32_t width, int32_t height);

// One block of 64 coefficients of two bytes, as libjpeg holds it (the codec checks).
inline constexpr std::size_t kBlockBytes = 128;
// The blocks the decoder holds of one component of a file of several scans: its blocks across
// and down, each padded to whole MCUs of its sampling factors.
std::size_t decoderBlocks(std::size_t across, std::size_t down, int hSamp, int vSamp);
// Whole-picture coefficient arrays: 64 coefficients for each 8 x 8 block.
std::size_t coefficientBytes(std::size_t blocks);
// Colours quantized in two passes: the whole picture held between them, three bytes a pixel in
// rows padded to 16, with the histogram beside.
std::size_t twoPassQuantizeBytes(int32_t width, int32_t height);

// A colour profile kept with the picture: held from the header on, and again in the new file.
std::size_t profileBytes(std::size_t length);

// What the encoder's output reserves before it starts.
std::size_t outputReserve(int32_t width, int32_t height);
// An encode of a width x height bitmap at 4:2:0: its output and, when progressive, the whole
// picture's coefficients.
std::size_t encodeBytes(int32_t width, int32_t height, bool progressive);

// A step's peak for a picture whose decode takes decodeBytes: the new bitmap, the decoder's and
// the encoder's work areas and the encoder's output.
std::size_t stepBytes(std::size_t decodeBytes, int32_t newWidth, int32_t newHeight,
                      bool progressive);

// The cap on libjpeg's own work areas: beyond what the machine can give now they end in an
// error, not in the process being killed.
long libjpegCap();

} // namespace jr::budget
