// The picture object: its header read, its decode stretched onto a bitmap, its encode.
#include "jpegimage.h"

#include "errors.h"
#include "exif.h"
#include "freememory.h"
#include "messages.h"

#include "jpegcodec.h"
#include "stretch.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace jr {

namespace {
TJPEGPixelFormat gDefaultPixelFormat = TJPEGPixelFormat::jf24Bit;
constexpr int kQuantizedColors = 236;
} // namespace

using jpeg::Compressor;
using jpeg::Decompressor;

void TJPEGImage::setDefaultPixelFormat(TJPEGPixelFormat format) {
    gDefaultPixelFormat = format;
}
TJPEGPixelFormat TJPEGImage::defaultPixelFormat() {
    return gDefaultPixelFormat;
}

TJPEGImage::TJPEGImage() : pixelFormat_(gDefaultPixelFormat) {}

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
    jpeg::capWorkMemory(reinterpret_cast<j_common_ptr>(&c));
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

    const std::vector<uint32_t> columns = columnOffsets(srcW, outW, comps);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(srcW) * comps);
    JSAMPROW rowPtr = row.data();
    int32_t ty = 0;
    for (int32_t sy = 0; sy < srcH; ++sy) {
        // The source never suspends, so every call yields one row.
        d.call([&c, &rowPtr] { jpeg_read_scanlines(&c, &rowPtr, 1); });
        // Target rows that sample the same source row are copies of the first.
        const uint8_t* first = nullptr;
        while (ty < outH && sourceIndex(ty, srcH, outH) == sy) {
            uint8_t* dst = target.ScanLine(rect.Top + ty) + 3 * static_cast<std::size_t>(rect.Left);
            if (first) {
                std::memcpy(dst, first, 3 * static_cast<std::size_t>(outW));
            } else {
                stretchRow(kind, row.data(), columns, palette, dst);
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

} // namespace jr
