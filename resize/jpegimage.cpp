// libjpeg owners (decompressor, compressor) and the picture object's load, draw and save.
#include "jpegimage.h"

#include "errors.h"
#include "exif.h"
#include "fileio.h"
#include "freememory.h"
#include "messages.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace jr {

namespace {

TJPEGPixelFormat gDefaultPixelFormat = TJPEGPixelFormat::jf24Bit;

constexpr std::size_t kDestBlock = 4096;
constexpr int kQuantizedColors = 236;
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

void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

void installErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
}

[[noreturn]] void raiseFrom(const ErrorManager& err) {
    if (err.streamOutOfMemory)
        throw EStreamOutOfMemory();
    if (err.tooManyScans)
        throw EPictureError(messages::tooManyScans(err.name, kMaxScans));
    // A work area over the cap would need a backing store, which this build has none of.
    if (err.pub.msg_code == JERR_OUT_OF_MEMORY || err.pub.msg_code == JERR_NO_BACKING_STORE)
        throw EOutOfMemory(messages::kOutOfMemory);
    throw EJPEG(err.pub.msg_code);
}

// Work areas beyond what the machine can give now end in an error, not in the process being
// killed.
void capWorkMemory(j_common_ptr cinfo) {
    const std::size_t memory = availableMemory();
    cinfo->mem->max_memory_to_use =
        static_cast<long>(std::min<std::size_t>(memory, static_cast<std::size_t>(LONG_MAX)));
}

// Runs libjpeg calls under a setjmp; f must hold nothing with a destructor, since a fatal error
// longjmps out of it.
template <class F> void underJump(ErrorManager& err, F&& f) {
    if (setjmp(err.jump))
        raiseFrom(err);
    f();
}

// The in-memory copy of the file, handed over in blocks; past its end an EOI marker.
struct MemorySource {
    jpeg_source_mgr pub;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (src->pos < src->size) {
        // All of it in one block: libjpeg-turbo's fast Huffman path needs kilobytes in hand.
        src->pub.next_input_byte = src->data + src->pos;
        src->pub.bytes_in_buffer = src->size - src->pos;
        src->pos = src->size;
    } else {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = 2;
    }
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void termSource(j_decompress_ptr) {}

// Counts the scans as the decoder reaches them and stops past the limit.
struct ScanMonitor {
    jpeg_progress_mgr pub;
};

void monitorScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) {
            reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
            (*cinfo->err->error_exit)(cinfo);
        }
    }
}

class Decompressor {
  public:
    Decompressor(const Bytes& data, const std::string& name) {
        installErrorManager(err_);
        err_.name = name;
        cinfo_.err = &err_.pub;
        underJump(err_, [this] { jpeg_CreateDecompress(&cinfo_, 62, sizeof(cinfo_)); });
        created_ = true;
        src_.pub.init_source = initSource;
        src_.pub.fill_input_buffer = fillInputBuffer;
        src_.pub.skip_input_data = skipInputData;
        src_.pub.resync_to_restart = jpeg_resync_to_restart;
        src_.pub.term_source = termSource;
        src_.pub.bytes_in_buffer = 0;
        src_.pub.next_input_byte = nullptr;
        monitor_.pub.progress_monitor = monitorScans;
        cinfo_.progress = &monitor_.pub;
        src_.data = data.data();
        src_.size = data.size();
        cinfo_.src = &src_.pub;
    }
    ~Decompressor() {
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    template <class F> void call(F&& f) { underJump(err_, std::forward<F>(f)); }
    jpeg_decompress_struct& info() { return cinfo_; }

  private:
    ErrorManager err_;
    jpeg_decompress_struct cinfo_{};
    MemorySource src_;
    ScanMonitor monitor_{};
    bool created_ = false;
};

// Appends each block that the library hands over to a byte vector.
struct VectorDestination {
    jpeg_destination_mgr pub;
    Bytes* out = nullptr;
    ErrorManager* err = nullptr;
    JOCTET block[kDestBlock];
};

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
    dest->pub.free_in_buffer = kDestBlock;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!appendBlock(dest, kDestBlock)) {
        dest->err->streamOutOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = kDestBlock;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!appendBlock(dest, kDestBlock - dest->pub.free_in_buffer)) {
        dest->err->streamOutOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

class Compressor {
  public:
    explicit Compressor(Bytes& out) {
        installErrorManager(err_);
        cinfo_.err = &err_.pub;
        underJump(err_, [this] { jpeg_CreateCompress(&cinfo_, 62, sizeof(cinfo_)); });
        created_ = true;
        dest_.pub.init_destination = initDestination;
        dest_.pub.empty_output_buffer = emptyOutputBuffer;
        dest_.pub.term_destination = termDestination;
        dest_.out = &out;
        dest_.err = &err_;
        cinfo_.dest = &dest_.pub;
        capWorkMemory(reinterpret_cast<j_common_ptr>(&cinfo_));
    }
    ~Compressor() {
        if (created_)
            jpeg_destroy_compress(&cinfo_);
    }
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

// How decoded rows become blue, green, red pixels.
enum class RowKind { Bgr, Indexed, Cmyk };

} // namespace

void TJPEGImage::setDefaultPixelFormat(TJPEGPixelFormat format) {
    gDefaultPixelFormat = format;
}
TJPEGPixelFormat TJPEGImage::defaultPixelFormat() {
    return gDefaultPixelFormat;
}

TJPEGImage::TJPEGImage() : pixelFormat_(gDefaultPixelFormat) {}

void TJPEGImage::LoadFromFile(const std::string& path) {
    LoadFromData(readWholeFile(path), path);
}

void TJPEGImage::LoadFromData(Bytes data, const std::string& name) {
    name_ = name;
    data_ = std::move(data);
    hasData_ = true;
    ownBitmap_.reset();
    width_ = height_ = 0;
    progressive_ = false;
    orientation_ = 1;
    decodeWorkBytes_ = 0;
    if (!data_.empty())
        readHeader();
}

void TJPEGImage::readHeader() {
    Decompressor d(data_, name_);
    jpeg_decompress_struct& c = d.info();
    // Only EXIF segments are kept in memory, to read the orientation from.
    bool progressive = false;
    d.call([&c, &progressive] {
        jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&c, TRUE);
        progressive = jpeg_has_multiple_scans(&c) != 0;
    });
    // The first EXIF segment's orientation; two that could disagree count as none.
    int exifSegments = 0;
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0 && ++exifSegments == 1)
            orientation_ = exifOrientation(m->data, m->data_length);
    }
    if (exifSegments > 1)
        orientation_ = 1;
    width_ = static_cast<int32_t>(c.image_width);
    height_ = static_cast<int32_t>(c.image_height);
    progressive_ = progressive;
    // A file of several scans is decoded into whole-picture coefficient arrays, one block of
    // 64 coefficients per 8 x 8 pixels of each component, padded to whole MCUs.
    decodeWorkBytes_ = 0;
    if (progressive_) {
        for (int i = 0; i < c.num_components; ++i) {
            const jpeg_component_info& comp = c.comp_info[i];
            const std::size_t across = (comp.width_in_blocks + comp.h_samp_factor - 1) /
                                       comp.h_samp_factor * comp.h_samp_factor;
            const std::size_t down = (comp.height_in_blocks + comp.v_samp_factor - 1) /
                                     comp.v_samp_factor * comp.v_samp_factor;
            decodeWorkBytes_ += across * down * sizeof(JBLOCK);
        }
    }
    // Colours quantized in two passes are held whole between them, three bytes a pixel, with
    // the histogram beside.
    if (pixelFormat_ == TJPEGPixelFormat::jf8Bit && c.num_components == 3) {
        const std::size_t rows = (static_cast<std::size_t>(height_) + 15) / 16 * 16;
        decodeWorkBytes_ += static_cast<std::size_t>(width_) * 3 * rows + (std::size_t{1} << 17);
    }
}

std::size_t TJPEGImage::encodeWorkBytes(int32_t width, int32_t height, bool progressive) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    const std::size_t h = static_cast<std::size_t>(std::max(height, 0));
    std::size_t bytes = outputReserve(width, height);
    if (progressive) {
        // Luminance in blocks padded to the 2 x 2 MCU, the two chrominance planes at half size.
        const std::size_t lumaAcross = (w + 15) / 16 * 2, lumaDown = (h + 15) / 16 * 2;
        const std::size_t chromaAcross = (w + 15) / 16, chromaDown = (h + 15) / 16;
        bytes += (lumaAcross * lumaDown + 2 * chromaAcross * chromaDown) * sizeof(JBLOCK);
    }
    return bytes;
}

std::size_t TJPEGImage::outputReserve(int32_t width, int32_t height) {
    return static_cast<std::size_t>(std::max(width, 0)) *
               static_cast<std::size_t>(std::max(height, 0)) / 4 +
           4096;
}

void TJPEGImage::drawStretched(TBitmap& target, const TRect& rect) {
    const int32_t outW = rect.Right - rect.Left;
    const int32_t outH = rect.Bottom - rect.Top;
    if (outW <= 0 || outH <= 0 || target.Empty())
        return;

    Decompressor d(data_, name_);
    jpeg_decompress_struct& c = d.info();
    // The header takes next to nothing; the full decode's work areas are what may not fit.
    capWorkMemory(reinterpret_cast<j_common_ptr>(&c));
    d.call([&c] { jpeg_read_header(&c, TRUE); });

    c.scale_num = 1;
    c.scale_denom = 1;
    c.dct_method = JDCT_FLOAT;
    c.do_fancy_upsampling = TRUE;
    c.do_block_smoothing = TRUE;
    c.buffered_image = FALSE;
    c.two_pass_quantize = TRUE;
    c.dither_mode = JDITHER_FS;
    c.quantize_colors = FALSE;

    RowKind kind;
    switch (c.num_components) {
    case 1:
        c.out_color_space = JCS_GRAYSCALE;
        c.quantize_colors = TRUE;
        kind = RowKind::Indexed;
        break;
    case 3:
        if (pixelFormat_ == TJPEGPixelFormat::jf8Bit) {
            c.out_color_space = JCS_RGB;
            c.quantize_colors = TRUE;
            kind = RowKind::Indexed;
        } else {
            // The converter writes blue first, so rows land in the bitmap's order as they are.
            c.out_color_space = JCS_EXT_BGR;
            kind = RowKind::Bgr;
        }
        break;
    case 4:
        c.out_color_space = JCS_CMYK; // libjpeg turns YCCK into CMYK on the way
        kind = RowKind::Cmyk;
        break;
    default:
        throw EPictureError(messages::unsupportedComponents(name_, c.num_components));
    }
    if (c.quantize_colors)
        c.desired_number_of_colors = kQuantizedColors;

    d.call([&c] { jpeg_start_decompress(&c); });

    const int32_t srcW = static_cast<int32_t>(c.output_width);
    const int32_t srcH = static_cast<int32_t>(c.output_height);
    const int comps = c.output_components;

    // Palette of the quantized output, as blue, green, red.
    uint8_t palette[256][3] = {};
    if (kind == RowKind::Indexed) {
        for (int i = 0; i < c.actual_number_of_colors && i < 256; ++i) {
            if (c.out_color_components == 1) {
                palette[i][0] = palette[i][1] = palette[i][2] = c.colormap[0][i];
            } else {
                palette[i][0] = c.colormap[2][i];
                palette[i][1] = c.colormap[1][i];
                palette[i][2] = c.colormap[0][i];
            }
        }
    }

    std::vector<uint32_t> columns(static_cast<std::size_t>(outW));
    for (int32_t x = 0; x < outW; ++x) {
        const int64_t sx = ((2 * int64_t{x} + 1) * srcW) / (2 * int64_t{outW});
        columns[x] = static_cast<uint32_t>(sx) * static_cast<uint32_t>(comps);
    }
    auto sourceRowOf = [srcH, outH](int32_t y) {
        return static_cast<int32_t>(((2 * int64_t{y} + 1) * srcH) / (2 * int64_t{outH}));
    };

    std::vector<JSAMPLE> row(static_cast<std::size_t>(srcW) * comps);
    JSAMPROW rowPtr = row.data();
    int32_t ty = 0;
    for (int32_t sy = 0; sy < srcH; ++sy) {
        // The source never suspends, so every call yields one row.
        d.call([&c, &rowPtr] { jpeg_read_scanlines(&c, &rowPtr, 1); });
        const uint8_t* first = nullptr;
        while (ty < outH && sourceRowOf(ty) == sy) {
            uint8_t* dst = target.ScanLine(rect.Top + ty) + 3 * static_cast<std::size_t>(rect.Left);
            if (first) {
                std::memcpy(dst, first, 3 * static_cast<std::size_t>(outW));
            } else {
                const uint8_t* src = row.data();
                switch (kind) {
                case RowKind::Bgr:
                    for (int32_t x = 0; x < outW; ++x) {
                        const uint8_t* p = src + columns[x];
                        dst[3 * x] = p[0];
                        dst[3 * x + 1] = p[1];
                        dst[3 * x + 2] = p[2];
                    }
                    break;
                case RowKind::Indexed:
                    for (int32_t x = 0; x < outW; ++x)
                        std::memcpy(dst + 3 * x, palette[src[columns[x]]], 3);
                    break;
                case RowKind::Cmyk:
                    // Adobe-style inverted CMYK: the stored values already read as 255 - ink.
                    for (int32_t x = 0; x < outW; ++x) {
                        const uint8_t* p = src + columns[x];
                        const unsigned k = p[3];
                        dst[3 * x] = static_cast<uint8_t>((p[2] * k + 127) / 255);
                        dst[3 * x + 1] = static_cast<uint8_t>((p[1] * k + 127) / 255);
                        dst[3 * x + 2] = static_cast<uint8_t>((p[0] * k + 127) / 255);
                    }
                    break;
                }
                first = dst;
            }
            ++ty;
        }
    }
    d.call([&c] { jpeg_finish_decompress(&c); });
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
    Assign(TBitmap(bitmap));
}

void TJPEGImage::Assign(TBitmap&& bitmap) {
    data_.clear();
    data_.shrink_to_fit();
    hasData_ = false;
    width_ = height_ = 0;
    ownBitmap_.reset();
    ownBitmap_.emplace(std::move(bitmap));
}

void TJPEGImage::encode() {
    if (!ownBitmap_ || ownBitmap_->Empty())
        throw EPictureError(messages::notWrittenBelowOnePixel(name_));
    TBitmap& bmp = *ownBitmap_;
    width_ = bmp.Width();
    height_ = bmp.Height();

    Bytes out;
    try {
        out.reserve(outputReserve(width_, height_));
    } catch (const std::bad_alloc&) {
        throw EStreamOutOfMemory();
    }
    {
        Compressor comp(out);
        jpeg_compress_struct& c = comp.info();
        c.image_width = static_cast<JDIMENSION>(width_);
        c.image_height = static_cast<JDIMENSION>(height_);
        c.input_components = 3;
        // Rows are blue, green, red; the extended colour space reads them in that order.
        c.in_color_space = JCS_EXT_BGR;
        const bool progressive = progressive_;
        const int quality = quality_;
        comp.call([&c, progressive, quality] {
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, quality, TRUE);
            c.dct_method = JDCT_FLOAT;
            if (progressive)
                jpeg_simple_progression(&c);
            jpeg_start_compress(&c, TRUE);
        });
        // Right after the JFIF segment: the orientation, so that the picture is seen as before.
        if (orientation_ != 1) {
            const std::vector<uint8_t> exif = exifPayload(orientation_);
            comp.call([&c, &exif] {
                jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(),
                                  static_cast<unsigned>(exif.size()));
            });
        }
        while (c.next_scanline < c.image_height) {
            JSAMPROW rowPtr = bmp.ScanLine(static_cast<int32_t>(c.next_scanline));
            comp.call([&c, &rowPtr] { jpeg_write_scanlines(&c, &rowPtr, 1); });
        }
        comp.call([&c] { jpeg_finish_compress(&c); });
    }
    data_ = std::move(out);
    hasData_ = true;
}

Bytes TJPEGImage::takeCompressedData() {
    hasData_ = false;
    return std::move(data_);
}

void TJPEGImage::SaveToFile(const std::string& path) {
    if (!hasData_)
        encode();
    writeFileSafely(path, data_);
}

} // namespace jr
