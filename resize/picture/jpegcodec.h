// The codec, private to the core: its three operations (read a header, decode stretched onto a
// bitmap, encode a bitmap) and the libjpeg plumbing under them: the error manager that turns a
// fatal error into our exception, the scan monitor, the in-memory source and the growing
// destination, and one owner each for the decompressor and the compressor.
#pragma once

#include "bitmap.h"
#include "bytes.h"
#include "metadata.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

namespace jr::jpeg {

// libjpeg's codes that the core acts on, by the library's own names; the messages show them as
// numbers.
inline constexpr int kImageTooBig = JERR_IMAGE_TOO_BIG;
inline constexpr int kNoImage = JERR_NO_IMAGE; // the data ended before the first scan
static_assert(kImageTooBig == 41 && kNoImage == 51, "the codes \"JPEG error #%d\" shows");
// libjpeg's largest side (JPEG_MAX_DIMENSION).
inline constexpr int32_t kMaxSide = JPEG_MAX_DIMENSION;

// Every picture is written at this quality, with baseline tables.
inline constexpr int kQuality = 90;

// The largest colour profile kept: beyond it a profile is dropped.
inline constexpr std::size_t kMaxProfile = std::size_t{4} << 20;

// What a header read tells of a file.
struct Header {
    int32_t width = 0, height = 0;
    bool progressive = false;
    int orientation = 1;         // the first EXIF segment's, 1 when there is none or two
    bool adobeRgbMark = false;   // the same segment's mark of Adobe RGB colours
    std::size_t decodeBytes = 0; // the decoder's work areas beyond a few rows
    // The ICC profile, when it is whole and well formed and describes RGB colours, which are
    // what is written; empty otherwise.
    std::vector<uint8_t> profile;
};

// Whether bytes are a well-formed ICC profile of RGB data of at most kMaxProfile bytes: at least
// a header's 128 bytes, the header's size field equal to the length, its 'acsp' signature and an
// 'RGB ' data colour space.
bool isRgbProfile(const uint8_t* data, std::size_t size);

// Reads the headers up to the first scan; eightBit says colours are quantized for an 8-bit
// display. Raises EJPEG.
Header readHeader(const Bytes& data, const std::string& name, bool eightBit);

// Decodes the file at full size and stretches it, nearest pixel, onto rect of target.
void decodeStretched(const Bytes& data, const std::string& name, bool eightBit, TBitmap& target,
                     const TRect& rect);

// The bitmap as a JFIF file at kQuality, progressive when asked, with the orientation (when it is
// not 1) and the Adobe RGB mark in an EXIF segment right after the JFIF one, then the colour
// profile (when there is one) in ICC_PROFILE segments, split as libjpeg splits it.
Bytes encodeBitmap(const TBitmap& bitmap, bool progressive, const KeptMetadata& kept);

// The standard progression has ten scans and careful hand-made scripts a few hundred; more is a
// damaged or crafted file that would keep the run busy for minutes.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool streamOutOfMemory = false;
    bool tooManyScans = false;
    std::string name; // the picture's path, for the system's own messages
};

// Installs the manager: a fatal error longjmps to its jump, messages go nowhere.
void installErrorManager(ErrorManager& err);

// Raises the error the manager holds after a fatal libjpeg error.
[[noreturn]] void raiseFrom(const ErrorManager& err);

// Work areas beyond what the machine can give now end in an error, not in the process being
// killed.
void capWorkMemory(j_common_ptr cinfo);

// Runs libjpeg calls under a setjmp; f must hold nothing with a destructor, since a fatal error
// longjmps out of it.
template <class F> void underJump(ErrorManager& err, F&& f) {
    if (setjmp(err.jump))
        raiseFrom(err);
    f();
}

// The decompressor over an in-memory copy of the file, handed over as one block; past its end
// the library's own memory source warns and supplies an end-of-image marker.
class Decompressor {
  public:
    Decompressor(const Bytes& data, const std::string& name);
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    template <class F> void call(F&& f) { underJump(err_, std::forward<F>(f)); }
    jpeg_decompress_struct& info() { return cinfo_; }

  private:
    ErrorManager err_;
    jpeg_decompress_struct cinfo_{};
    jpeg_progress_mgr monitor_{};
    bool created_ = false;
};

// Each block the library hands over is appended to a byte vector.
struct VectorDestination {
    static constexpr std::size_t kBlock = 4096;
    jpeg_destination_mgr pub;
    Bytes* out = nullptr;
    ErrorManager* err = nullptr;
    JOCTET block[kBlock];
};

// The compressor into a byte vector.
class Compressor {
  public:
    explicit Compressor(Bytes& out);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    template <class F> void call(F&& f) { underJump(err_, std::forward<F>(f)); }
    jpeg_compress_struct& info() { return cinfo_; }

  private:
    ErrorManager err_;
    jpeg_compress_struct cinfo_{};
    VectorDestination dest_;
    bool created_ = false;
};

} // namespace jr::jpeg
