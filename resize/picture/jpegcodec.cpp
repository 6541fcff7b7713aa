// The codec: header, stretched decode and encode, over the libjpeg plumbing.
#include "picture/jpegcodec.h"

#include "base/budget.h"
#include "base/errors.h"
#include "base/messages.h"
#include "picture/exif.h"
#include "picture/jpegplumbing.h"
#include "picture/stretch.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace jr::jpeg {

namespace {
constexpr int kQuantizedColors = 236;
} // namespace

bool isRgbProfile(const uint8_t* data, std::size_t size) {
    if (size < 128 || size > kMaxProfile)
        return false;
    const uint32_t declared =
        (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
    return declared == size && std::memcmp(data + 36, "acsp", 4) == 0 &&
           std::memcmp(data + 16, "RGB ", 4) == 0;
}

namespace {
// The profile libjpeg reassembles from the saved APP2 chunks, which it checks: numbered from 1,
// none missing, none twice, one count. Kept only when it is for RGB colours.
std::vector<uint8_t> profileOf(Decompressor& d) {
    jpeg_decompress_struct& c = d.info();
    JOCTET* bytes = nullptr;
    unsigned int length = 0;
    bool read = false;
    d.call([&c, &bytes, &length, &read] { read = jpeg_read_icc_profile(&c, &bytes, &length); });
    std::vector<uint8_t> profile;
    if (read && bytes && isRgbProfile(bytes, length)) {
        try {
            profile.assign(bytes, bytes + length);
        } catch (...) {
            std::free(bytes);
            throw EStreamOutOfMemory();
        }
    }
    std::free(bytes);
    return profile;
}
} // namespace

Header readHeader(const Bytes& data, const std::string& name, bool eightBit) {
    Header h;
    if (data.empty())
        return h; // an empty file gives 0 x 0
    Decompressor d(data, name);
    jpeg_decompress_struct& c = d.info();
    // Only EXIF segments and colour profile chunks are kept in memory, to read the orientation
    // and the profile from.
    bool progressive = false;
    d.call([&c, &progressive] {
        jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&c, TRUE);
        progressive = jpeg_has_multiple_scans(&c) != 0;
    });
    // The first EXIF segment's orientation and mark; two that could disagree count as none.
    int exifSegments = 0;
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0 && ++exifSegments == 1) {
            h.orientation = exifOrientation(m->data, m->data_length);
            h.adobeRgbMark = exifAdobeRgbMark(m->data, m->data_length);
        }
    }
    if (exifSegments > 1) {
        h.orientation = 1;
        h.adobeRgbMark = false;
    }
    h.width = static_cast<int32_t>(c.image_width);
    h.height = static_cast<int32_t>(c.image_height);
    h.progressive = progressive;
    if (progressive) {
        std::size_t blocks = 0;
        for (int i = 0; i < c.num_components; ++i) {
            const jpeg_component_info& comp = c.comp_info[i];
            blocks += budget::decoderBlocks(comp.width_in_blocks, comp.height_in_blocks,
                                            comp.h_samp_factor, comp.v_samp_factor);
        }
        h.decodeBytes += budget::coefficientBytes(blocks);
    }
    if (eightBit && c.num_components == 3)
        h.decodeBytes += budget::twoPassQuantizeBytes(h.width, h.height);
    h.profile = profileOf(d);
    h.decodeBytes += budget::profileBytes(h.profile.size());
    return h;
}

namespace {
// Full size, the float transform with smoothing, and the output the target's rows take: BGR as
// it is, indexed colours through a palette, or CMYK.
RowKind setUpOutput(jpeg_decompress_struct& c, const std::string& name, bool eightBit) {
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
        if (eightBit) {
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
        throw EPictureError(messages::unsupportedComponents(name, c.num_components));
    }
    if (c.quantize_colors)
        c.desired_number_of_colors = kQuantizedColors;
    return kind;
}

// The palette of the quantized output, as blue, green, red.
void readPalette(const jpeg_decompress_struct& c, uint8_t (&palette)[256][3]) {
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

// Each source row in turn, stretched onto the target rows that sample it.
void stretchRows(Decompressor& d, RowKind kind, const uint8_t (&palette)[256][3], TBitmap& target,
                 const TRect& rect) {
    jpeg_decompress_struct& c = d.info();
    const int32_t outW = rect.Right - rect.Left;
    const int32_t outH = rect.Bottom - rect.Top;
    const int32_t srcW = static_cast<int32_t>(c.output_width);
    const int32_t srcH = static_cast<int32_t>(c.output_height);
    const int comps = c.output_components;
    const std::vector<uint32_t> columns = columnOffsets(srcW, outW, comps);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(srcW) * comps + kRowSlack);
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
}
} // namespace

void decodeStretched(const Bytes& data, const std::string& name, bool eightBit, TBitmap& target,
                     const TRect& rect) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top || target.Empty())
        return;

    Decompressor d(data, name);
    jpeg_decompress_struct& c = d.info();
    // The header takes next to nothing; the full decode's work areas are what may not fit.
    capWorkMemory(reinterpret_cast<j_common_ptr>(&c));
    d.call([&c] { jpeg_read_header(&c, TRUE); });
    const RowKind kind = setUpOutput(c, name, eightBit);
    d.call([&c] { jpeg_start_decompress(&c); });
    uint8_t palette[256][3] = {};
    if (kind == RowKind::Indexed)
        readPalette(c, palette);
    stretchRows(d, kind, palette, target, rect);
    d.call([&c] { jpeg_finish_decompress(&c); });
}

Bytes encodeBitmap(const TBitmap& bitmap, bool progressive, const KeptMetadata& kept) {
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    Bytes out;
    try {
        out.reserve(budget::outputReserve(width, height));
    } catch (const std::bad_alloc&) {
        throw EStreamOutOfMemory();
    }
    {
        Compressor comp(out);
        jpeg_compress_struct& c = comp.info();
        c.image_width = static_cast<JDIMENSION>(width);
        c.image_height = static_cast<JDIMENSION>(height);
        c.input_components = 3;
        // Rows are blue, green, red; the extended colour space reads them in that order.
        c.in_color_space = JCS_EXT_BGR;
        comp.call([&c, progressive] {
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, kQuality, TRUE);
            c.dct_method = JDCT_FLOAT;
            if (progressive)
                jpeg_simple_progression(&c);
            jpeg_start_compress(&c, TRUE);
        });
        // Right after the JFIF segment: the orientation and the colours' mark, so that the
        // picture is seen as before.
        if (kept.orientation != 1 || kept.adobeRgbMark) {
            const std::vector<uint8_t> exif = exifPayload(kept.orientation, kept.adobeRgbMark);
            comp.call([&c, &exif] {
                jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(),
                                  static_cast<unsigned>(exif.size()));
            });
        }
        // Then the colour profile, so that the pixels are seen in the colours they were.
        if (!kept.profile.empty()) {
            comp.call([&c, &kept] {
                jpeg_write_icc_profile(&c, kept.profile.data(),
                                       static_cast<unsigned>(kept.profile.size()));
            });
        }
        while (c.next_scanline < c.image_height) {
            // libjpeg takes rows as writable pointers but only reads them.
            JSAMPROW rowPtr =
                const_cast<JSAMPLE*>(bitmap.ScanLine(static_cast<int32_t>(c.next_scanline)));
            comp.call([&c, &rowPtr] { jpeg_write_scanlines(&c, &rowPtr, 1); });
        }
        comp.call([&c] { jpeg_finish_compress(&c); });
    }
    return out;
}

} // namespace jr::jpeg
