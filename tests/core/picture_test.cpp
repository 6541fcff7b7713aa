// One picture end to end: what the rewritten file holds, its colours, and the load and fit errors.
#include "base/errors.h"
#include "jpegparse.h"
#include "picture/jpegimage.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

Bytes toBytes(const std::vector<uint8_t>& v) {
    return Bytes(v.begin(), v.end());
}

// The example tables of the standard (Annex K.1, K.2), natural order.
const int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Maps a position in file order to a row * 8 + column index in the tables above. Entry 2 is 8, so
// the third value in the file is the first one of the second row.
const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Builds the table expected in the file: takes the natural-order entries in zigzag order and
// scales each to 20 percent, rounded to the nearest integer. The result can be compared directly
// with a DQT payload, which is stored in zigzag order too.
std::vector<int> scaledTable(const int* natural) {
    std::vector<int> zig(64);
    for (int k = 0; k < 64; ++k) {
        // Adding 50 before the integer division rounds instead of truncating: 16 gives 370 / 100 =
        // 3, 99 gives 2030 / 100 = 20.
        int v = (natural[kZigzag[k]] * 20 + 50) / 100;
        // Keeps the entry within 1 to 255, the range of an 8-bit table; a zero divisor is not
        // allowed. The two tables here stay inside it, from 10 giving 2 up to 121 giving 24.
        zig[k] = v < 1 ? 1 : v > 255 ? 255 : v;
    }
    return zig;
}

// Turns the segment list into one line of names, so that order, count and unexpected segments can
// be checked with a single string comparison, and a failure prints readably.
std::string markerSequence(const std::vector<Segment>& segs) {
    std::string out;
    for (const auto& s : segs) {
        switch (s.marker) {
        case 0xD8:
            out += "SOI ";
            break;
        case 0xD9:
            // No trailing space, unlike the other names: the expected strings end in EOI exactly.
            out += "EOI";
            break;
        case 0xE0:
            out += "APP0 ";
            break;
        case 0xDB:
            out += "DQT ";
            break;
        case 0xC0:
            out += "SOF0 ";
            break;
        case 0xC2:
            out += "SOF2 ";
            break;
        case 0xC4:
            out += "DHT ";
            break;
        case 0xDA:
            out += "SOS ";
            break;
        default:
            // Any marker without a name of its own lands here, so a segment carried over from the
            // source shows up as "other" in the sequence.
            out += "other ";
            break;
        }
    }
    return out;
}

struct RoundTrip {
    const char* name;
    tk::Kind kind;
    // The form expected of the output. In the table below it is true for the progressive source
    // alone: a progressive picture stays progressive, the other kinds come out baseline.
    bool progressiveOut;
};

class RewrittenFile : public ::testing::TestWithParam<RoundTrip> {};

// Resizes a file in place, then takes the result apart segment by segment. The frame is checked
// first, then the order of segments, and last the contents of the Huffman, JFIF and quantisation
// segments.
TEST_P(RewrittenFile, HoldsOnlyTheNewJfifPicture) {
    TempDir dir;
    const std::string path = dir.file("a.jpg");
    tk::Fixture fixture;
    fixture.width = 1600;
    // The odd height makes the fit exact to test: 1201 halved is 600.5 and must come out as 600.
    // The width has to govern, for fitting by the height limit would give 1600 * 600 / 1201, about
    // 799, instead of 800.
    fixture.height = 1201;
    fixture.kind = GetParam().kind;
    fixture.pixel = tk::cameraLike;
    // Asks for segments beyond the necessary ones in the source, which gives the checks against
    // "other" something to catch.
    fixture.extraSegments = true;
    writeBytes(path, tk::makeJpeg(fixture));

    resizePicture(path, 800, 600);

    const auto segs = parseSegments(readBytes(path));
    const Frame frame = frameOf(segs);
    EXPECT_EQ(frame.width, 800);
    EXPECT_EQ(frame.height, 600);
    EXPECT_EQ(frame.precision, 8);
    // Fatal, since the lines below index three components.
    ASSERT_EQ(frame.components.size(), 3u);
    EXPECT_EQ(frame.components[0].id, 1);
    // Packs both sampling factors into one number: 22 is 2 x 2 for the first component, 11 is 1 x
    // 1 for the other two, which together is 4:2:0. Factors run from 1 to 4, so two pairs cannot
    // give the same number.
    EXPECT_EQ(frame.components[0].h * 10 + frame.components[0].v, 22);
    EXPECT_EQ(frame.components[0].table, 0);
    for (int c = 1; c < 3; ++c) {
        EXPECT_EQ(frame.components[c].id, c + 1);
        EXPECT_EQ(frame.components[c].h * 10 + frame.components[c].v, 11);
        EXPECT_EQ(frame.components[c].table, 1);
    }

    const std::string seq = markerSequence(segs);
    if (GetParam().progressiveOut) {
        EXPECT_EQ(frame.marker, 0xC2);
        // A search from the right limited to position 0 is a test for the beginning of the string.
        // What follows the first DHT is left open here, because a progressive file mixes further
        // tables with its scans.
        EXPECT_EQ(seq.rfind("SOI APP0 DQT DQT SOF2 DHT ", 0), 0u) << seq;
        EXPECT_EQ(seq.find("other"), std::string::npos) << seq;
        // libjpeg's standard script for three-component YCbCr has ten scans.
        int scans = 0;
        for (const auto& s : segs)
            scans += s.marker == 0xDA;
        EXPECT_EQ(scans, 10);
    } else {
        EXPECT_EQ(frame.marker, 0xC0);
        // The whole file, compared exactly: one scan, a segment for each of the four Huffman
        // tables, and nothing between or after.
        EXPECT_EQ(seq, "SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS EOI");
        // The standard tables of Annex K.3: bit counts of luminance DC and AC.
        const uint8_t dcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
        const uint8_t acBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
        bool sawDc = false, sawAc = false;
        for (const auto& s : segs) {
            if (s.marker != 0xC4)
                continue;
            // The first payload byte holds the table class in its high half and the table number
            // in its low half: 0x00 is DC table 0, 0x10 is AC table 0. The 16 bytes after it count
            // the codes of each length, and those are what is compared. Tables numbered 1 pass by
            // without a comparison.
            if (s.payload[0] == 0x00) {
                sawDc = true;
                EXPECT_EQ(0, memcmp(s.payload.data() + 1, dcBits, 16));
            }
            if (s.payload[0] == 0x10) {
                sawAc = true;
                EXPECT_EQ(0, memcmp(s.payload.data() + 1, acBits, 16));
            }
        }
        // Without this, a file lacking both tables would pass, since the comparisons above would
        // not have run.
        EXPECT_TRUE(sawDc && sawAc);
    }

    // JFIF 1.01, no unit, density 1 x 1, no thumbnail.
    const auto& app0 = segs[1].payload;
    // The payload starts after the length field. Comparing whole vectors checks the length of 14
    // as well, so trailing thumbnail bytes would fail.
    const std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(app0, jfif);

    std::vector<std::vector<int>> tables;
    for (const auto& s : segs) {
        if (s.marker != 0xDB)
            continue;
        // One byte for precision and number plus 64 entries. Two tables sharing a segment would
        // take 130 bytes, a 16-bit table 129.
        ASSERT_EQ(s.payload.size(), 65u) << "one 8-bit table per segment";
        // The count of tables collected so far is the number the next one must carry. The high
        // half of the byte is the precision, so a 16-bit table would give at least 16 here.
        EXPECT_EQ(s.payload[0], tables.size()) << "precision 0, tables in order 0, 1";
        tables.emplace_back(s.payload.begin() + 1, s.payload.end());
    }
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], scaledTable(kLuminance));
    EXPECT_EQ(tables[1], scaledTable(kChrominance));
}

// The last argument makes the row's name part of the test's name. GoogleTest accepts letters,
// digits and underscores there, and the names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Kinds, RewrittenFile,
                         ::testing::Values(RoundTrip{"Baseline", tk::Kind::Baseline, false},
                                           RoundTrip{"Progressive", tk::Kind::Progressive, true},
                                           RoundTrip{"Grey", tk::Kind::Grey, false},
                                           RoundTrip{"RgbCoded", tk::Kind::RgbCoded, false},
                                           RoundTrip{"Cmyk", tk::Kind::Cmyk, false},
                                           RoundTrip{"Ycck", tk::Kind::Ycck, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Colours survive decoding and encoding, whatever the source's colour coding.
struct ColourRow {
    const char* name;
    tk::Kind kind;
    // The process-wide default in force while the picture is resized. The 8-bit row expects the
    // same colours as the 24-bit ones.
    TJPEGPixelFormat format;
};

class Colours : public ::testing::TestWithParam<ColourRow> {};

// Four flat quadrants show two kinds of mistake at once: exchanged or inverted channels change the
// colours, and a flipped or mirrored picture moves them.
TEST_P(Colours, QuadrantsKeepTheirColoursAndPlaces) {
    TempDir dir;
    const std::string path = dir.file("q.jpg");
    tk::Fixture fixture;
    // Shrinks to 64 x 32 under the limit of 64, which puts the quadrant borders at x = 32 and y =
    // 16. Both are multiples of 16, so with 4:2:0 output no coded block unit mixes two colours.
    fixture.width = 256;
    fixture.height = 128;
    fixture.kind = GetParam().kind;
    fixture.pixel = [](int x, int y) {
        if (y < 64)
            return x < 128 ? tk::Rgb{255, 0, 0} : tk::Rgb{0, 255, 0};
        return x < 128 ? tk::Rgb{0, 0, 255} : tk::Rgb{255, 255, 255};
    };
    writeBytes(path, tk::makeJpeg(fixture));

    {
        // The setting is process-wide: put it back even when the step fails.
        struct FormatGuard {
            // Reads the old setting when the guard is constructed, so the guard must be declared
            // before the new format is set; otherwise it would save and restore the test's own
            // value.
            TJPEGPixelFormat saved = TJPEGImage::defaultPixelFormat();
            ~FormatGuard() { TJPEGImage::setDefaultPixelFormat(saved); }
        } guard;
        TJPEGImage::setDefaultPixelFormat(GetParam().format);
        resizePicture(path, 64, 600);
    }

    const tk::Decoded out = tk::decodeRgb(readBytes(path));
    ASSERT_EQ(out.width, 64);
    ASSERT_EQ(out.height, 32);
    // A tolerance of 40 a channel absorbs two lossy codings and the colour conversions, yet is far
    // smaller than the 255 between a full and an empty channel.
    auto near = [](tk::Rgb p, int r, int g, int b) {
        return std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40;
    };
    // One point in each quadrant, at least 8 pixels from the inner borders, where colours may
    // bleed into each other.
    const tk::Rgb tl = out.at(8, 8), tr = out.at(56, 8), bl = out.at(8, 24), br = out.at(56, 24);
    EXPECT_TRUE(near(tl, 255, 0, 0)) << int(tl.r) << "," << int(tl.g) << "," << int(tl.b);
    EXPECT_TRUE(near(tr, 0, 255, 0)) << int(tr.r) << "," << int(tr.g) << "," << int(tr.b);
    EXPECT_TRUE(near(bl, 0, 0, 255)) << int(bl.r) << "," << int(bl.g) << "," << int(bl.b);
    EXPECT_TRUE(near(br, 255, 255, 255)) << int(br.r) << "," << int(br.g) << "," << int(br.b);
}

INSTANTIATE_TEST_SUITE_P(
    Codings, Colours,
    ::testing::Values(ColourRow{"YCbCr", tk::Kind::Baseline, TJPEGPixelFormat::jf24Bit},
                      ColourRow{"Progressive", tk::Kind::Progressive, TJPEGPixelFormat::jf24Bit},
                      ColourRow{"RgbCoded", tk::Kind::RgbCoded, TJPEGPixelFormat::jf24Bit},
                      ColourRow{"Cmyk", tk::Kind::Cmyk, TJPEGPixelFormat::jf24Bit},
                      ColourRow{"Ycck", tk::Kind::Ycck, TJPEGPixelFormat::jf24Bit},
                      ColourRow{"EightBitFormat", tk::Kind::Baseline, TJPEGPixelFormat::jf8Bit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Picture, GreyBecomesThreeComponentGrey) {
    TempDir dir;
    const std::string path = dir.file("g.jpg");
    tk::Fixture fixture;
    fixture.width = 200;
    fixture.height = 100;
    fixture.kind = tk::Kind::Grey;
    // A horizontal ramp whose value equals x; the width of 200 keeps it within a byte.
    fixture.pixel = [](int x, int) { return tk::Rgb{uint8_t(x), uint8_t(x), uint8_t(x)}; };
    writeBytes(path, tk::makeJpeg(fixture));
    resizePicture(path, 100, 600);
    const auto bytes = readBytes(path);
    EXPECT_EQ(frameOf(parseSegments(bytes)).components.size(), 3u);
    const tk::Decoded out = tk::decodeRgb(bytes);
    const tk::Rgb p = out.at(50, 25);
    // Output column 50 of 100 is taken from source column floor(101 * 200 / 200) = 101, so the
    // value should be near 100. The next two checks hold green and blue close to red, which is
    // what makes the pixel grey.
    EXPECT_NEAR(p.r, 100, 12);
    EXPECT_NEAR(p.g, p.r, 6);
    EXPECT_NEAR(p.b, p.r, 6);
}

// One-pixel stripes, halved: nearest sampling at floor((2x + 1) W / 2 newW) takes every odd
// stripe (white); a filter would give grey, sampling at the left or top edge the black ones.
struct StripeRow {
    const char* name;
    int width, height;
    bool columns; // stripes run down the columns, else along the rows
};

// GoogleTest finds this overload through the row's namespace and prints the name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const StripeRow& row, std::ostream* os) {
    *os << row.name;
}

class Stretch : public ::testing::TestWithParam<StripeRow> {};

TEST_P(Stretch, TakesTheNearestSourcePixel) {
    const StripeRow& r = GetParam();
    TempDir dir;
    const std::string path = dir.file("s.jpg");
    tk::Fixture fixture;
    fixture.width = r.width;
    fixture.height = r.height;
    // The highest quality keeps the one-pixel stripes close to pure black and white, so that a
    // dark result points to the sampling and not to the source's compression.
    fixture.quality = 100;
    const bool columns = r.columns;
    fixture.pixel = [columns](int x, int y) {
        const uint8_t v = ((columns ? x : y) % 2) ? 255 : 0;
        return tk::Rgb{v, v, v};
    };
    writeBytes(path, tk::makeJpeg(fixture));
    // The longer side governs: halve it, and the other side follows.
    resizePicture(path, r.width / 2, r.height / 2);
    const tk::Decoded out = tk::decodeRgb(readBytes(path));
    ASSERT_EQ(out.width, r.width / 2);
    ASSERT_EQ(out.height, r.height / 2);
    // Red alone will do, because the stripes have equal channels. The minimum over the whole
    // picture catches even one pixel taken from a black stripe.
    int darkest = 255;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            darkest = std::min<int>(darkest, out.at(x, y).r);
    // The margin of 20 below full white is for coding loss; an average of the two stripes would
    // lie near 128.
    EXPECT_GE(darkest, 235) << "every pixel comes from a white stripe";
}

// One row for each axis, since columns and rows are sampled by separate coordinates. The longer
// side changes with them, so each limit gets to govern once: 64 x 32 becomes 32 x 16, and 32 x 64
// becomes 16 x 32.
INSTANTIATE_TEST_SUITE_P(Stripes, Stretch,
                         ::testing::Values(StripeRow{"Columns", 64, 32, true},
                                           StripeRow{"Rows", 32, 64, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The height works out at 800 / 1000 = 0.8 and must round to 1. The failure table has the other
// side of this limit: 3000 x 1 gives 0.27, which rounds to 0 and is refused.
TEST(Picture, OnePixelHighPictureIsWritten) {
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    tk::Fixture fixture;
    fixture.width = 1000;
    fixture.height = 1;
    fixture.pixel = tk::cameraLike;
    writeBytes(path, tk::makeJpeg(fixture));
    resizePicture(path, 800, 600);
    const Frame f = frameOf(parseSegments(readBytes(path)));
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 1);
}

TEST(Picture, FileCutShortInItsScanStillResizes) {
    TempDir dir;
    const std::string path = dir.file("cut.jpg");
    tk::Fixture fixture;
    fixture.width = 400;
    fixture.height = 300;
    fixture.pixel = tk::cameraLike;
    auto bytes = tk::makeJpeg(fixture);
    // Drops the last third, and the end marker with it, while the headers at the start stay whole.
    // Missing scan data is tolerated; a file that ends before its scan begins is an error, as the
    // failure table shows.
    bytes.resize(bytes.size() * 2 / 3);
    writeBytes(path, bytes);
    resizePicture(path, 200, 600);
    EXPECT_EQ(frameOf(parseSegments(readBytes(path))).width, 200);
}

TEST(Picture, LoadingReadsHeaderOnly) {
    tk::Fixture fixture;
    fixture.width = 33;
    fixture.height = 17;
    fixture.kind = tk::Kind::Progressive;
    TJPEGImage p;
    p.LoadFromData(toBytes(tk::makeJpeg(fixture)), "x");
    EXPECT_EQ(p.Width(), 33);
    EXPECT_EQ(p.Height(), 17);
    EXPECT_TRUE(p.ProgressiveEncoding());
    fixture.kind = tk::Kind::Baseline;
    // Loads into the same object on purpose: the progressive flag left by the first picture must
    // be cleared by the second.
    p.LoadFromData(toBytes(tk::makeJpeg(fixture)), "x");
    EXPECT_FALSE(p.ProgressiveEncoding());
}

// Every failure before writing, with its message; the file keeps its bytes.
struct FailureRow {
    const char* name;
    // An empty function and a function returning no bytes are different cases: the first leaves
    // the path without a file, the second creates a file of length zero.
    std::function<std::vector<uint8_t>()> content; // nullopt-like: empty function = no file
    int32_t widthLimit;
    // Receives the path because several messages must name the file, and the path is not known
    // until the test has made its folder.
    std::function<void(const Exception&, const std::string& path)> check;
};

// Makes a default picture that ends just before the first occurrence of the marker, so the marker
// itself is missing too. The search starts after the two bytes of SOI. If the marker does not
// occur, the picture comes back whole.
std::vector<uint8_t> cutBefore(uint8_t marker) {
    tk::Fixture fixture;
    auto bytes = tk::makeJpeg(fixture);
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            bytes.resize(i);
            break;
        }
    return bytes;
}

// Builds a check for rows whose message is fixed. The cast accepts E or a class derived from it,
// while the message must match in full. The message is captured by value, since the lambda is kept
// in the table long after this call has returned.
template <class E> auto expectError(const std::string& message) {
    return [message](const Exception& e, const std::string&) {
        EXPECT_NE(dynamic_cast<const E*>(&e), nullptr) << e.className();
        EXPECT_EQ(e.Message(), message);
    };
}

void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const RoundTrip& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const ColourRow& row, std::ostream* os) {
    *os << row.name;
}

class Failures : public ::testing::TestWithParam<FailureRow> {};

// Runs the step on a file that must fail and compares the folder before and after. An exception
// not derived from Exception passes the handler and is reported by GoogleTest as a failure.
TEST_P(Failures, RaiseTheirMessageAndLeaveTheFile) {
    const FailureRow& row = GetParam();
    TempDir dir;
    const std::string path = dir.file("f.jpg");
    std::vector<uint8_t> before;
    if (row.content) {
        before = row.content();
        writeBytes(path, before);
    }
    try {
        resizePicture(path, row.widthLimit, 600);
        // Not fatal, so the checks on the file and the folder below still run when the step
        // wrongly succeeds.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        row.check(e, path);
    }
    if (row.content) {
        EXPECT_EQ(readBytes(path), before);
    }
    // Catches a temporary file left behind and, in the row without a file, a picture created at
    // the path.
    EXPECT_EQ(dir.names().size(), row.content ? 1u : 0u) << "no other file is left";
}

// The two empty-file rows differ in the limit alone: floating point tells a nonzero number divided
// by zero, a zero divide, from zero divided by zero, an invalid operation. The two cut rows
// likewise tell a missing frame from a missing scan by the error number.
INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureRow{"MissingFile", nullptr, 800,
                   [](const Exception& e, const std::string& path) {
                       EXPECT_NE(dynamic_cast<const EFOpenError*>(&e), nullptr);
                       // The end of the message is the system's own text for the error, so it is
                       // fetched at run time instead of being written out here.
                       EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " +
                                                  systemErrorText(kNoSuchFile));
                   }},
        FailureRow{"NotAJpeg",
                   [] { return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; },
                   800, expectError<EJPEG>("JPEG error #53")},
        FailureRow{"EndsAfterTablesBeforeFrame", [] { return cutBefore(0xC0); }, 800,
                   expectError<EJPEG>("JPEG error #51")},
        FailureRow{"EndsAfterFrameBeforeScan", [] { return cutBefore(0xDA); }, 800,
                   expectError<EJPEG>("JPEG error #59")},
        FailureRow{"Empty", [] { return std::vector<uint8_t>{}; }, 800,
                   expectError<EZeroDivide>("Floating point division by zero")},
        FailureRow{"EmptyWithZeroLimit", [] { return std::vector<uint8_t>{}; }, 0,
                   expectError<EInvalidOp>("Invalid floating point operation")},
        FailureRow{"SideOver65500", [] { return tk::makeJpeg({}); }, 70000,
                   expectError<EJPEG>("JPEG error #41")},
        FailureRow{"ZeroLimit", [] { return tk::makeJpeg({}); }, 0,
                   [](const Exception& e, const std::string& path) {
                       EXPECT_NE(dynamic_cast<const EPictureError*>(&e), nullptr);
                       EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
                       EXPECT_NE(e.Message().find("0 × 0"), std::string::npos) << e.Message();
                   }},
        // 3000 x 1 at 800 wide: 800 x 0; the height alone falls below one pixel.
        FailureRow{"OneSideBelowOnePixel",
                   [] {
                       tk::Fixture s;
                       s.width = 3000;
                       s.height = 1;
                       return tk::makeJpeg(s);
                   },
                   800,
                   [](const Exception& e, const std::string& path) {
                       EXPECT_NE(dynamic_cast<const EPictureError*>(&e), nullptr) << e.className();
                       EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
                       EXPECT_NE(e.Message().find("800 × 0"), std::string::npos) << e.Message();
                   }},
        FailureRow{"TwoComponents",
                   [] {
                       tk::Fixture s;
                       s.kind = tk::Kind::TwoComponents;
                       return tk::makeJpeg(s);
                   },
                   800,
                   [](const Exception& e, const std::string& path) {
                       EXPECT_NE(dynamic_cast<const EPictureError*>(&e), nullptr);
                       EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
                       // The number of components found, in brackets.
                       EXPECT_NE(e.Message().find("(2)"), std::string::npos) << e.Message();
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the encoder directly, without a fit before it, so this shows that encoding has a check of
// its own. The side is one above the limit, and the height of 1 keeps the bitmap small. The code
// is the same 41 as in the table's row for a resize beyond the limit.
TEST(Picture, EncoderRefusesASideOver65500) {
    TBitmap wide;
    wide.SetWidth(65501);
    wide.SetHeight(1);
    TJPEGImage p;
    p.Assign(wide);
    try {
        p.encode();
        FAIL() << "no error";
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.code(), 41);
    }
}

// What one step must count before it takes its memory, for a small picture fitted large: at
// least the new bitmap (3 bytes a pixel), the source's whole-picture coefficients when it has
// several scans, the progressive encoder's coefficients of the new size (two bytes a
// coefficient, 1.5 samples a pixel at 4:2:0) and the file itself.
TEST(Picture, StepCountsItsMemoryBeforeTakingIt) {
    struct Row {
        const char* name;
        tk::Kind kind;
        int width, height, limit;
    };
    // Both sources are 4:3, so a limit of 4000 gives 4000 x 3000 in either row.
    for (const Row& r : {Row{"Baseline", tk::Kind::Baseline, 64, 48, 4000},
                         Row{"Progressive", tk::Kind::Progressive, 640, 480, 4000}}) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const std::string path = dir.file("m.jpg");
        tk::Fixture f;
        f.width = r.width;
        f.height = r.height;
        f.kind = r.kind;
        const auto file = tk::makeJpeg(f);
        writeBytes(path, file);
        // The step is constructed but not run, so its estimate has to be ready by then. The height
        // limit of 100000 is too large to matter.
        PictureStep step(path, r.limit, 100000);
        const std::size_t newW = 4000, newH = 3000;
        // Stands for both ends of the step: a progressive source is written as progressive again,
        // so the decoder and the encoder each hold a whole picture of coefficients.
        const bool multiScan = r.kind == tk::Kind::Progressive;
        const std::size_t bitmap = newW * newH * 3;
        // 1.5 samples of two bytes make 3 bytes a pixel: 640 * 480 * 3 = 921600 for the
        // progressive source. A baseline source has one scan and adds nothing here.
        const std::size_t decoder = multiScan ? std::size_t(r.width) * r.height * 3 : 0;
        const std::size_t encoder = multiScan ? newW * newH * 3 : 0;
        // For the progressive row 36000000 + 921600 + 36000000 and the file's length; for the
        // baseline row 36000000 and the file's length. The estimate may exceed this by a quarter
        // at most.
        const std::size_t bound = bitmap + decoder + encoder + file.size();
        EXPECT_GE(step.workBytes(), bound);
        // Not so much more that pictures which fit together would be kept apart.
        EXPECT_LE(step.workBytes(), bound + bound / 4);
    }
}

} // namespace
