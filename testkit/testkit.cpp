// Fixture pictures and the benchmark floor, written straight against libjpeg.
#include "testkit.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace jr::testkit {

namespace {

// Makes JPEG pictures for tests, and decodes or encodes with bare libjpeg calls. Each function
// that drives libjpeg sets up its own Err and a setjmp point: a fatal library error jumps back
// there, the codec object is destroyed and a std::runtime_error goes to the caller. Pixels pass
// through the library one row at a time, and the library's own scanline counter ends the loops.
// bareDecodeEncode chains the two bare halves, handing on whether the source had several scans.
struct Err {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, hence the jump. The cast from the library's
// error pointer back to Err holds only while pub is the first member.
void onError(j_common_ptr c) {
    std::longjmp(reinterpret_cast<Err*>(c->err)->jump, 1);
}

void setupError(Err& e) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = onError;
    // Silences the library's messages, which would otherwise go to stderr.
    e.pub.output_message = [](j_common_ptr) {};
}

void writeMarkers(jpeg_compress_struct& c) {
    static const char exif[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    // The length comes from sizeof, less the literal's terminator, because the data has zeros
    // inside and strlen would stop at the first.
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif), sizeof exif - 1);
    static const char comment[] = "fixture comment";
    jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), sizeof comment - 1);
}

} // namespace

// The colour depends on the coordinates alone, so the same size always gives the same picture.
// Slow waves give smooth areas, and a hash of the position adds the fine noise that flat synthetic
// pictures lack.
Rgb cameraLike(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // The top four bits give 0 to 15, so the noise runs from -8 to 7 and is shared by the three
    // channels.
    const int noise = static_cast<int>(h >> 28) - 8;
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const int r = 128 + static_cast<int>(90 * std::sin(x * 0.013) * std::cos(y * 0.007));
    const int g = 120 + static_cast<int>(70 * std::sin((x + y) * 0.021));
    const int b = 110 + static_cast<int>(60 * std::cos(y * 0.017 - x * 0.005));
    // Steps of 3 from 0 to 18 in small blocks: x = 3, y = 5 gives (1 + 1) % 7 * 3 = 6, added to
    // red and taken from blue.
    const int texture = ((x / 3 + y / 5) % 7) * 3;
    return Rgb{clamp(r + noise + texture), clamp(g + noise), clamp(b + noise - texture)};
}

std::vector<uint8_t> makeJpeg(const Fixture& fixture) {
    Err err;
    jpeg_compress_struct c{};
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    setupError(err);
    c.err = &err.pub;
    // Four samples a pixel is the most a kind needs; kinds with fewer components use only the
    // front of the row.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(fixture.width) * 4);
    // Zero on the first pass; the error handler's jump comes back here with 1. The output buffer
    // belongs to the caller, not to the codec object, so it is freed separately.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        throw std::runtime_error("fixture encoding failed");
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = static_cast<JDIMENSION>(fixture.width);
    c.image_height = static_cast<JDIMENSION>(fixture.height);
    switch (fixture.kind) {
    case Kind::Grey:
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        break;
    case Kind::Cmyk:
    case Kind::Ycck:
        c.input_components = 4;
        c.in_color_space = JCS_CMYK;
        break;
    case Kind::TwoComponents:
        c.input_components = 2;
        c.in_color_space = JCS_UNKNOWN;
        break;
    default:
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
    }
    // Needs the input colour space set above, and resets the coding parameters, so the choices
    // below must come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, fixture.quality, TRUE);
    if (fixture.kind == Kind::Ycck)
        jpeg_set_colorspace(&c, JCS_YCCK);
    if (fixture.kind == Kind::RgbCoded)
        jpeg_set_colorspace(&c, JCS_RGB); // Adobe segment with transform 0, no JFIF
    if (fixture.kind == Kind::TwoComponents) {
        jpeg_set_colorspace(&c, JCS_UNKNOWN);
    }
    // The scan script is built from the component count and the stored colour space, so this
    // follows the colour space calls.
    if (fixture.kind == Kind::Progressive)
        jpeg_simple_progression(&c);
    // Chroma stays at 1x1, so luma's factors set the subsampling: 444 gives 1x1, 420 gives 2x2,
    // other values 2x1. Grey, four-component and RGB-coded files keep their defaults.
    if (c.num_components == 3 && c.jpeg_color_space == JCS_YCbCr) {
        c.comp_info[0].h_samp_factor = fixture.sampling == 444 ? 1 : 2;
        c.comp_info[0].v_samp_factor = fixture.sampling == 420 ? 2 : 1;
    }
    c.restart_in_rows = fixture.restartRows;
    c.arith_code = fixture.arithmetic ? TRUE : FALSE;
    // A sequential file stored in several scans: a decoder must take it as multi-scan.
    jpeg_scan_info componentScans[4];
    if (fixture.componentScans) {
        // One scan for each component, carrying all 64 coefficients at full precision, which keeps
        // the file sequential. The library keeps only a pointer to the script, so the array is
        // declared outside this block. It replaces a progressive script if both are asked for.
        for (int i = 0; i < c.num_components; ++i)
            componentScans[i] = jpeg_scan_info{1, {i, 0, 0, 0}, 0, 63, 0, 0};
        c.scan_info = componentScans;
        c.num_scans = c.num_components;
    }
    jpeg_start_compress(&c, TRUE);
    // libjpeg takes extra markers only after jpeg_start_compress and before the first scanline. An
    // orientation of zero writes no segment here.
    if (fixture.orientation) {
        const uint8_t o = static_cast<uint8_t>(fixture.orientation);
        // "II": the byte order phones write; an unrelated tag before the orientation.
        const uint8_t exif[] = {'E', 'x', 'i', 'f', 0,   0,    'I',  'I',  42, 0, 8,
                                0,   0,   0,   2,   0,   0x0F, 0x01, 2,    0,  4, 0,
                                0,   0,   'a', 'b', 'c', 0,    0x12, 0x01, 3,  0, 1,
                                0,   0,   0,   o,   0,   0,    0,    0,    0,  0, 0};
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    }
    if (fixture.extraSegments)
        writeMarkers(c);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < fixture.width; ++x) {
            const Rgb p = fixture.pixel(x, y);
            JSAMPLE* out = row.data() + x * c.input_components;
            switch (c.input_components) {
            case 1:
                // The weights add up to 1000, so the result stays within 0 to 255: (200, 100, 50)
                // gives 124200 / 1000 = 124.
                out[0] = static_cast<JSAMPLE>((p.r * 299 + p.g * 587 + p.b * 114) / 1000);
                break;
            case 2:
                out[0] = p.r;
                out[1] = p.g;
                break;
            case 4: // inverted CMYK as common editors store it, with no black unless asked
                out[0] = p.r;
                out[1] = p.g;
                out[2] = p.b;
                // Stored inverted, 255 is no ink. The ramp runs from 255 down to 96: x = 10, y =
                // 100 gives 255 - 210 % 160 = 205.
                out[3] = fixture.blackInk ? static_cast<JSAMPLE>(255 - (x + 2 * y) % 160) : 255;
                break;
            default:
                out[0] = p.r;
                out[1] = p.g;
                out[2] = p.b;
            }
        }
        JSAMPROW ptr = row.data();
        jpeg_write_scanlines(&c, &ptr, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer pointer and size are final only after jpeg_finish_compress. The content is copied
    // out before the buffer is freed.
    std::vector<uint8_t> result(mem, mem + memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return result;
}

void writeLargeJpeg(const std::string& path, int width, int height, int quality, bool progressive) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    Err err;
    jpeg_compress_struct c{};
    setupError(err);
    c.err = &err.pub;
    // Only one row of pixels is held here, so the picture's height does not add to this buffer.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::fclose(f);
        throw std::runtime_error("encoding failed");
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Rgb p = cameraLike(x, y);
            row[3 * x] = p.r;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.b;
        }
        JSAMPROW ptr = row.data();
        jpeg_write_scanlines(&c, &ptr, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

Decoded decodeRgb(const std::vector<uint8_t>& jpeg) {
    Err err;
    jpeg_decompress_struct c{};
    setupError(err);
    c.err = &err.pub;
    Decoded out;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        throw std::runtime_error("decoding failed");
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&c, TRUE);
    // Must sit between reading the header, which sets the default output space, and starting the
    // decoder, which fixes the output size and format.
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    out.width = static_cast<int>(c.output_width);
    out.height = static_cast<int>(c.output_height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (c.output_scanline < c.output_height) {
        // Rows are decoded straight into their place in the result. Widening the row number first
        // keeps the offset from overflowing int in a large picture.
        JSAMPROW ptr = out.rgb.data() + static_cast<std::size_t>(c.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&c, &ptr, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

bool bareDecode(const std::vector<uint8_t>& jpeg) {
    Err err;
    jpeg_decompress_struct d{};
    std::vector<JSAMPLE> row;
    setupError(err);
    d.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error("bare decode failed");
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = TRUE;
    d.do_block_smoothing = TRUE;
    // Single-component pictures go through the colour quantizer with Floyd-Steinberg dithering, to
    // at most 236 colours; others come out as three bytes in blue, green, red order.
    if (d.num_components == 1) {
        d.out_color_space = JCS_GRAYSCALE;
        d.quantize_colors = TRUE;
        d.desired_number_of_colors = 236;
        d.dither_mode = JDITHER_FS;
    } else {
        d.out_color_space = JCS_EXT_BGR;
    }
    // Known once the header is read. It is also true for a sequential file stored in several
    // scans, which bareDecodeEncode then encodes as progressive.
    const bool progressive = jpeg_has_multiple_scans(&d);
    jpeg_start_decompress(&d);
    row.resize(static_cast<std::size_t>(d.output_width) * d.output_components);
    JSAMPROW ptr = row.data();
    // Each row overwrites the one before: the decoding work is wanted, not the pixels.
    while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, &ptr, 1);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return progressive;
}

std::size_t bareEncode(int width, int height, bool progressive) {
    Err err;
    jpeg_compress_struct c{};
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    setupError(err);
    c.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        throw std::runtime_error("bare encode failed");
    }
    jpeg_create_compress(&c);
    // The rows to encode, kept by the thread: a fresh block a picture would be mapped and faulted
    // in afresh where the heap maps large blocks apart (Windows), which no run pays.
    thread_local std::vector<JSAMPLE> rows;
    // Fills the picture with mid-grey. The vector keeps its capacity between calls, so a later
    // picture of the same size or smaller allocates nothing.
    rows.assign(static_cast<std::size_t>(width) * height * 3, 0x80);
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.dct_method = JDCT_FLOAT;
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = rows.data() + static_cast<std::size_t>(c.next_scanline) * width * 3;
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return memSize;
}

void bareDecodeEncode(const std::vector<uint8_t>& jpeg, int newWidth, int newHeight) {
    // The decode runs first, as its result is an argument of the encode; the encoded size is
    // dropped.
    bareEncode(newWidth, newHeight, bareDecode(jpeg));
}

} // namespace jr::testkit
