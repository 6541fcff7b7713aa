// The libjpeg plumbing under the codec, private to the picture room: the error manager that turns
// a fatal error into our exception, the scan monitor, the in-memory source and the growing
// destination, and one owner each for the decompressor and the compressor.
#pragma once

#include "base/bytes.h"
#include "picture/jpegcodec.h"

#include <csetjmp>
#include <cstddef>
#include <string>
#include <utility>

#include <jpeglib.h>

#include <jerror.h>

namespace jr::jpeg {

static_assert(kImageTooBig == JERR_IMAGE_TOO_BIG && kNoImage == JERR_NO_IMAGE,
              "the codes \"JPEG error #%d\" shows");
static_assert(kMaxSide == JPEG_MAX_DIMENSION, "libjpeg's largest side");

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
