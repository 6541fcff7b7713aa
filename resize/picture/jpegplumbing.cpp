// The libjpeg plumbing: error manager, scan monitor, destination and the two owners.
#include "picture/jpegplumbing.h"

#include "base/budget.h"
#include "base/errors.h"
#include "base/messages.h"

#include <algorithm>
#include <climits>

#ifdef _WIN32
// The Windows build's libjpeg memory part (cmake/jmemkeep.c).
extern "C" void jr_jpeg_release_kept(void);
#endif

namespace jr::jpeg {

static_assert(sizeof(JBLOCK) == budget::kBlockBytes, "the budget counts libjpeg's blocks");

namespace {

void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

// Counts the scans as the decoder reaches them and stops past the limit.
void monitorScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) {
            reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
            (*cinfo->err->error_exit)(cinfo);
        }
    }
}

bool appendBlock(VectorDestination* dest, std::size_t n) noexcept {
    try {
        dest->out->insert(dest->out->end(), dest->block, dest->block + n);
        return true;
    } catch (...) {
        return false;
    }
}

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = VectorDestination::kBlock;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!appendBlock(dest, VectorDestination::kBlock)) {
        dest->err->streamOutOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = VectorDestination::kBlock;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!appendBlock(dest, VectorDestination::kBlock - dest->pub.free_in_buffer)) {
        dest->err->streamOutOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

} // namespace

void installErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
}

void raiseFrom(const ErrorManager& err) {
    if (err.streamOutOfMemory)
        throw EStreamOutOfMemory();
    if (err.tooManyScans)
        throw EPictureError(messages::tooManyScans(err.name, kMaxScans));
    // A work area over the cap would need a backing store, which this build has none of.
    if (err.pub.msg_code == JERR_OUT_OF_MEMORY || err.pub.msg_code == JERR_NO_BACKING_STORE)
        throw EOutOfMemory(messages::kOutOfMemory);
    throw EJPEG(err.pub.msg_code);
}

void releaseKeptWorkAreas() {
#ifdef _WIN32
    jr_jpeg_release_kept();
#endif
}

void capWorkMemory(j_common_ptr cinfo) {
    cinfo->mem->max_memory_to_use = budget::libjpegCap();
}

Decompressor::Decompressor(const Bytes& data, const std::string& name) {
    installErrorManager(err_);
    err_.name = name;
    cinfo_.err = &err_.pub;
    underJump(err_, [this] { jpeg_CreateDecompress(&cinfo_, JPEG_LIB_VERSION, sizeof(cinfo_)); });
    created_ = true;
    monitor_.progress_monitor = monitorScans;
    cinfo_.progress = &monitor_;
    // An empty file reads as the end of the data, as past the end of any file.
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    const JOCTET* bytes = data.empty() ? kEndOfImage : data.data();
    const std::size_t size = data.empty() ? sizeof kEndOfImage : data.size();
    jpeg_decompress_struct& c = cinfo_;
    try {
        underJump(err_, [&c, bytes, size] {
            jpeg_mem_src(&c, bytes,
                         static_cast<unsigned long>(std::min<std::size_t>(size, ULONG_MAX)));
            // The length the source takes is an unsigned long, 32 bits on Windows; what it
            // hands over is counted in size_t, so a larger file is handed over whole all the
            // same.
            c.src->bytes_in_buffer = size;
        });
    } catch (...) {
        jpeg_destroy_decompress(&cinfo_);
        throw;
    }
}

Decompressor::~Decompressor() {
    if (created_)
        jpeg_destroy_decompress(&cinfo_);
}

Compressor::Compressor(Bytes& out) {
    installErrorManager(err_);
    cinfo_.err = &err_.pub;
    underJump(err_, [this] { jpeg_CreateCompress(&cinfo_, JPEG_LIB_VERSION, sizeof(cinfo_)); });
    created_ = true;
    dest_.pub.init_destination = initDestination;
    dest_.pub.empty_output_buffer = emptyOutputBuffer;
    dest_.pub.term_destination = termDestination;
    dest_.out = &out;
    dest_.err = &err_;
    cinfo_.dest = &dest_.pub;
    capWorkMemory(reinterpret_cast<j_common_ptr>(&cinfo_));
}

Compressor::~Compressor() {
    if (created_)
        jpeg_destroy_compress(&cinfo_);
}

} // namespace jr::jpeg
