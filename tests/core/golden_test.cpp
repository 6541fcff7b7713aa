// The bytes the program writes, pinned. Every kind of source it meets is resized, and the file
// it writes must equal, byte for byte, what libjpeg-turbo's own tools make of the same source:
// djpeg with the floating-point inverse DCT (236 colours where the decoder quantizes), nearest
// pixel sampling written out here, cjpeg with the floating-point forward DCT at quality 90
// (progressive where the source has several scans). The SHA-256 of each result, taken once
// from a Linux run in which it matched that reference, is pinned too,
// so that the Windows build, which has no such tools, is held to the very same bytes.
#include "picture/jpegimage.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/startup.h"
#include "run/step.h"
#include "sha256.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// The one source both pixel formats are pinned on: its file at 24 and at 8 bits per pixel.
const char* const kBaseline420Sha =
    "5d9c766050c5fe099f87832ff2ca6e5b3758106d536f25bb7160beb8a15ce60b";
const char* const kEightBitSha = "794f459b37c48bce5f0bde8a2f192ce932285bb1e58a26c48ae4db495f142713";

struct GoldenRow {
    const char* name;
    std::function<std::vector<uint8_t>()> source;
    int32_t widthLimit, heightLimit;
    int newWidth, newHeight;
    bool eightBit;             // the 8-bit pixel format of a display of 256 colours
    bool multiScan;            // the source has several scans, so the result is progressive
    const char* sha256;        // of the file written, with the libjpeg-turbo 2.1.5 of both builds
    int orientation = 0;       // the source's EXIF orientation, or none
    std::size_t profile = 0;   // the size of the source's RGB colour profile (iccProfile), or none
    bool adobeRgbMark = false; // the source's EXIF data marks its colours Adobe RGB
};

// The EXIF segment of a camera's Adobe RGB mark as the program writes it, with the orientation 1:
// IFD0 points to the Exif IFD at 26, which holds ColorSpace 0xFFFF and points to the
// interoperability IFD at 56, which holds the index "R03".
const std::vector<uint8_t> kMarkApp1 = {
    0xFF, 0xE1, 0, 82,   'E',  'x',  'i', 'f', 0,   0,   'M', 'M', 0,    42,   0,  0, 0,
    8,    0,    1, 0x87, 0x69, 0,    4,   0,   0,   0,   1,   0,   0,    0,    26, 0, 0,
    0,    0,    0, 2,    0xA0, 0x01, 0,   3,   0,   0,   0,   1,   0xFF, 0xFF, 0,  0, 0xA0,
    0x05, 0,    4, 0,    0,    0,    1,   0,   0,   0,   56,  0,   0,    0,    0,  0, 1,
    0,    1,    0, 2,    0,    0,    0,   4,   'R', '0', '3', 0,   0,    0,    0,  0};

void PrintTo(const GoldenRow& row, std::ostream* os) {
    *os << row.name;
}

std::function<std::vector<uint8_t>()> picture(int width, int height,
                                              std::function<void(tk::Fixture&)> tweak = {}) {
    return [=] {
        tk::Fixture f;
        f.width = width;
        f.height = height;
        f.pixel = tk::cameraLike;
        if (tweak)
            tweak(f);
        return tk::makeJpeg(f);
    };
}

auto kind(tk::Kind k) {
    return [k](tk::Fixture& f) { f.kind = k; };
}

std::vector<uint8_t> cutShort(std::vector<uint8_t> bytes, double share) {
    bytes.resize(static_cast<std::size_t>(bytes.size() * share));
    return bytes;
}

#ifndef _WIN32
// A PNM file as djpeg writes it: P5 (grey) or P6, maxval 255.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

Pnm readPnm(const std::string& path) {
    const auto raw = readBytes(path);
    std::istringstream in(std::string(raw.begin(), raw.end()));
    std::string magic;
    int maxval = 0;
    in >> magic >> std::ws;
    Pnm p;
    in >> p.width >> p.height >> maxval;
    in.get();
    if ((magic != "P5" && magic != "P6") || maxval != 255)
        throw std::runtime_error("unexpected PNM header in " + path);
    p.channels = magic == "P5" ? 1 : 3;
    const std::size_t offset = static_cast<std::size_t>(in.tellg());
    p.pixels.assign(raw.begin() + static_cast<std::ptrdiff_t>(offset), raw.end());
    if (p.pixels.size() != static_cast<std::size_t>(p.width) * p.height * p.channels)
        throw std::runtime_error("short PNM " + path);
    return p;
}

// Target pixel x takes source column floor((2x + 1) W / 2 newW), rows likewise; a grey source
// becomes three equal channels.
void writeSampledPpm(const Pnm& src, int newW, int newH, const std::string& path) {
    std::string out = "P6\n" + std::to_string(newW) + " " + std::to_string(newH) + "\n255\n";
    for (int y = 0; y < newH; ++y) {
        const int sy = static_cast<int>((2 * int64_t{y} + 1) * src.height / (2 * int64_t{newH}));
        for (int x = 0; x < newW; ++x) {
            const int sx = static_cast<int>((2 * int64_t{x} + 1) * src.width / (2 * int64_t{newW}));
            const uint8_t* p =
                src.pixels.data() + (static_cast<std::size_t>(sy) * src.width + sx) * src.channels;
            for (int c = 0; c < 3; ++c)
                out += static_cast<char>(p[src.channels == 1 ? 0 : c]);
        }
    }
    writeBytes(path, std::vector<uint8_t>(out.begin(), out.end()));
}

void run(const std::string& command) {
    const int status = std::system(command.c_str());
    // djpeg ends with 2 after a warning, as for a file cut short.
    if (status == -1 || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2))
        throw std::runtime_error("failed: " + command);
}

std::vector<uint8_t> referenceResize(const TempDir& dir, const std::vector<uint8_t>& source,
                                     const GoldenRow& row, bool quantize) {
    const std::string src = dir.file("ref-src.jpg"), pnm = dir.file("ref.pnm"),
                      ppm = dir.file("ref-new.ppm"), out = dir.file("ref-out.jpg");
    writeBytes(src, source);
    run("djpeg -dct float " + std::string(quantize ? "-colors 236 " : "") + "-outfile '" + pnm +
        "' '" + src + "' 2>/dev/null");
    writeSampledPpm(readPnm(pnm), row.newWidth, row.newHeight, ppm);
    std::string icc;
    if (row.profile) {
        icc = "-icc '" + dir.file("ref.icc") + "' ";
        writeBytes(dir.file("ref.icc"), iccProfile(row.profile));
    }
    run("cjpeg -dct float -quality 90 -baseline " +
        std::string(row.multiScan ? "-progressive " : "") + icc + "-outfile '" + out + "' '" + ppm +
        "'");
    return readBytes(out);
}
#endif

class Golden : public ::testing::TestWithParam<GoldenRow> {};

TEST_P(Golden, WritesTheBytesOfTheReference) {
    const GoldenRow& row = GetParam();
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    const std::vector<uint8_t> source = row.source();
    writeBytes(path, source);
    {
        // The setting is process-wide: put it back even when the step fails.
        struct FormatGuard {
            TJPEGPixelFormat saved = TJPEGImage::defaultPixelFormat();
            ~FormatGuard() { TJPEGImage::setDefaultPixelFormat(saved); }
        } guard;
        TJPEGImage::setDefaultPixelFormat(row.eightBit ? TJPEGPixelFormat::jf8Bit
                                                       : TJPEGPixelFormat::jf24Bit);
        resizePicture(path, row.widthLimit, row.heightLimit);
    }
    const std::vector<uint8_t> written = readBytes(path);
    const tk::Decoded decoded = tk::decodeRgb(written);
    EXPECT_EQ(decoded.width, row.newWidth);
    EXPECT_EQ(decoded.height, row.newHeight);
#ifndef _WIN32
    const bool grey = row.name == std::string("Grey");
    std::vector<uint8_t> reference = referenceResize(dir, source, row, grey || row.eightBit);
    if (row.adobeRgbMark)
        reference.insert(reference.begin() + 20, kMarkApp1.begin(), kMarkApp1.end());
    if (row.orientation > 1) {
        // The orientation's own segment right after the JFIF one (SOI and its 18 bytes).
        std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0};
        const std::vector<uint8_t> payload = {
            'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
            8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, uint8_t(row.orientation),
            0,   0,   0,   0,    0,    0};
        app1[3] = static_cast<uint8_t>(payload.size() + 2);
        app1.insert(app1.end(), payload.begin(), payload.end());
        reference.insert(reference.begin() + 20, app1.begin(), app1.end());
    }
    EXPECT_TRUE(written == reference) << "differs from djpeg | nearest pixel | cjpeg";
#endif
    EXPECT_EQ(sha256(written), row.sha256);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Golden,
    ::testing::Values(
        GoldenRow{"Baseline420", picture(97, 61), 40, 600, 40, 25, false, false, kBaseline420Sha},
        GoldenRow{"Baseline422Enlarged", picture(75, 50, [](tk::Fixture& f) { f.sampling = 422; }),
                  120, 600, 120, 80, false, false,
                  "60b4b18326155edca65063aac15c5ccfef06cd74ffba97aa703925f74da29ff5"},
        GoldenRow{"Baseline444Portrait", picture(50, 70, [](tk::Fixture& f) { f.sampling = 444; }),
                  800, 45, 32, 45, false, false,
                  "3a2201e8fc8209eac7a46f3394b4bf452ccdbf76cbc12e20a70a97567e6853db"},
        GoldenRow{"RgbCoded", picture(64, 48, kind(tk::Kind::RgbCoded)), 50, 600, 50, 38, false,
                  false, "bee82f75b852c7b92ad91f273bf615f9e8f2224452c019ade3ea1ba0001cd16c"},
        GoldenRow{"Grey", picture(90, 60, kind(tk::Kind::Grey)), 45, 600, 45, 30, false, false,
                  "ae48c5faad98216d2e323daa5f8cc079406d2abcb63eabbcfe863af87b5b9b02"},
        GoldenRow{"Progressive", picture(96, 72, kind(tk::Kind::Progressive)), 64, 600, 64, 48,
                  false, true, "ee92a786bf175d903687e1557f308c64a9cd83a62bd5ca2f5fd3dc2ab7d40c18"},
        GoldenRow{"SequentialInComponentScans",
                  picture(96, 72, [](tk::Fixture& f) { f.componentScans = true; }), 64, 600, 64, 48,
                  false, true, "ee92a786bf175d903687e1557f308c64a9cd83a62bd5ca2f5fd3dc2ab7d40c18"},
        GoldenRow{"RestartMarkers", picture(96, 80, [](tk::Fixture& f) { f.restartRows = 1; }), 48,
                  600, 48, 40, false, false,
                  "7d0a2569281f31c10b3a05d2e8a155e1f8b975122b84d60890c420950865de3d"},
        GoldenRow{"Arithmetic", picture(96, 72, [](tk::Fixture& f) { f.arithmetic = true; }), 48,
                  600, 48, 36, false, false,
                  "1fc917ed811577788bae18edf616fc1a59f490e3400168db6aa04332b1630b08"},
        GoldenRow{"ProgressiveCutShort",
                  [] { return cutShort(picture(128, 96, kind(tk::Kind::Progressive))(), 0.55); },
                  64, 600, 64, 48, false, true,
                  "ac93dd80a979baf9839ccd53398a1e8d4105f2eb512ae7ff5223845f65a6e730"},
        GoldenRow{"BaselineCutShort", [] { return cutShort(picture(128, 96)(), 0.6); }, 64, 600, 64,
                  48, false, false,
                  "2363b4fc0adf88f4990894de70ee375e045c3981b14e7f43c7b0dc737d549b78"},
        GoldenRow{"Cmyk",
                  picture(64, 64,
                          [](tk::Fixture& f) {
                              f.kind = tk::Kind::Cmyk;
                              f.blackInk = true;
                          }),
                  40, 600, 40, 40, false, false,
                  "dcb1406732ff8a6e0e895db4a8733f2464a677fda6afd4bcd20f481a0b46a1f7"},
        GoldenRow{"Ycck",
                  picture(64, 48,
                          [](tk::Fixture& f) {
                              f.kind = tk::Kind::Ycck;
                              f.blackInk = true;
                          }),
                  40, 600, 40, 30, false, false,
                  "e41930c4a5dc963efeb5115d577762801fc0dd21bb75f207ee231035fbc47bce"},
        GoldenRow{"EightBitFormat", picture(97, 61), 40, 600, 40, 25, true, false, kEightBitSha},
        // Seen turned: 96 x 64 stored, 64 x 96 seen, fitted as seen to 40 x 60, raster 60 x 40.
        GoldenRow{"TurnedByAQuarter", picture(96, 64, [](tk::Fixture& f) { f.orientation = 6; }),
                  600, 60, 60, 40, false, false,
                  "cddba3baa6cd7754520ca5989b01711d905db078cf4310f854c61ff7dc9b0284", 6},
        GoldenRow{"UpsideDown", picture(96, 64, [](tk::Fixture& f) { f.orientation = 3; }), 40, 600,
                  40, 27, false, false,
                  "0ae73220f154480b002f5af0b7d33f3576fbd783599d7154c81ae1868fd6ec94", 3},
        GoldenRow{"OnePixelHigh", picture(100, 1), 80, 600, 80, 1, false, false,
                  "fd841f5fb425b308a128f9431c5b36f42f4dc2951284997b561dc32f2988acb3"},
        GoldenRow{"ColourProfile",
                  [] { return withSegments(picture(97, 61)(), iccChunks(iccProfile(3144))); }, 40,
                  600, 40, 25, false, false,
                  "fe7fc2911ad5e4d52657d305c70dc7ac551cfad5ca82f02dbfbb670ee3b396e3", 0, 3144},
        GoldenRow{"ColourProfileProgressive",
                  [] {
                      return withSegments(picture(96, 72, kind(tk::Kind::Progressive))(),
                                          iccChunks(iccProfile(70000)));
                  },
                  64, 600, 64, 48, false, true,
                  "bfc93af5e94d2d41aea0514481df58c9a7ae3b06d24eacda0a7d2f8de74f28f7", 0, 70000},
        GoldenRow{"AdobeRgbMark",
                  [] { return withSegments(picture(97, 61)(), {kMarkApp1}); }, 40, 600, 40, 25,
                  false, false, "48ea96620a2c4bf59db28f837ba1eba4b341a44cf48a4f923c5e70f97e1c5b17", 0,
                  0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The depth both programs read off the screen at start-up decides the pictures' format: a screen
// of 256 colours or fewer gives the 8-bit decode's bytes, a deeper one the 24-bit bytes.
TEST(ScreenDepth, DecidesThePixelFormatOfEveryPicture) {
    struct FormatGuard {
        TJPEGPixelFormat saved = TJPEGImage::defaultPixelFormat();
        ~FormatGuard() { TJPEGImage::setDefaultPixelFormat(saved); }
    } guard;
    const std::vector<uint8_t> source = picture(97, 61)();
    const struct {
        int bitsPerPixel;
        const char* sha256;
    } rows[] = {{1, kEightBitSha},     {4, kEightBitSha},     {8, kEightBitSha},
                {16, kBaseline420Sha}, {24, kBaseline420Sha}, {32, kBaseline420Sha}};
    // Each depth after one of the other format, so that no row passes on what the last one set.
    for (const bool deepFirst : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << row.bitsPerPixel << " bits per pixel");
            useScreenDepth(deepFirst ? 24 : 8);
            useScreenDepth(row.bitsPerPixel);
            TempDir dir;
            const std::string path = dir.file("p.jpg");
            writeBytes(path, source);
            resizePicture(path, 40, 600);
            EXPECT_EQ(sha256(readBytes(path)), row.sha256);
        }
    }
}

} // namespace
