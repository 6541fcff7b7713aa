// Photos stay the right way up: the orientation tag is read from damaged blocks as safely as from
// whole ones, a picture seen turned is fitted by the size it is seen at, and the written file
// carries the tag in a segment of its own and otherwise the bytes it had without it. Built for
// Linux and for Windows.
#include "jpegparse.h"
#include "picture/exif.h"
#include "picture/jpegimage.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// An EXIF payload: the identifier, a TIFF header in the given byte order with IFD0 at `ifd`,
// then `body` as it stands.
std::vector<uint8_t> exif(bool big, uint32_t ifd, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const uint8_t order = big ? 'M' : 'I';
    out.insert(out.end(), {order, order});
    auto put16 = [&](uint32_t v) {
        if (big)
            out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    put16(42);
    if (big)
        out.insert(out.end(),
                   {uint8_t(ifd >> 24), uint8_t(ifd >> 16), uint8_t(ifd >> 8), uint8_t(ifd)});
    else
        out.insert(out.end(),
                   {uint8_t(ifd), uint8_t(ifd >> 8), uint8_t(ifd >> 16), uint8_t(ifd >> 24)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One IFD entry as the given byte order writes it: tag, type, count, and a value of 16 bits.
std::vector<uint8_t> entry(bool big, uint16_t tag, uint16_t type, uint32_t count, uint16_t value) {
    std::vector<uint8_t> e;
    auto put16 = [&](uint32_t v) {
        if (big)
            e.insert(e.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            e.insert(e.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    put16(tag);
    put16(type);
    if (big) {
        put16(count >> 16);
        put16(count & 0xFFFF);
    } else {
        put16(count & 0xFFFF);
        put16(count >> 16);
    }
    put16(value);
    put16(0);
    return e;
}

std::vector<uint8_t> ifd(bool big, std::vector<std::vector<uint8_t>> entries, bool next = true) {
    std::vector<uint8_t> out;
    const auto n = static_cast<uint16_t>(entries.size());
    if (big)
        out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n)});
    else
        out.insert(out.end(), {uint8_t(n), uint8_t(n >> 8)});
    for (const auto& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    if (next)
        out.insert(out.end(), {0, 0, 0, 0});
    return out;
}

struct ParseRow {
    const char* name;
    std::vector<uint8_t> payload;
    int orientation;
};

void PrintTo(const ParseRow& row, std::ostream* os) {
    *os << row.name;
}

class Orientation : public ::testing::TestWithParam<ParseRow> {};

TEST_P(Orientation, IsReadWithinTheSegmentOrIsOne) {
    const ParseRow& r = GetParam();
    // A copy of exactly the payload's size, so that a read past it is a read past the buffer.
    std::vector<uint8_t> exact(r.payload);
    EXPECT_EQ(exifOrientation(exact.empty() ? nullptr : exact.data(), exact.size()), r.orientation);
}

std::vector<uint8_t> cut(std::vector<uint8_t> v, std::size_t n) {
    v.resize(n);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Orientation,
    ::testing::Values(
        ParseRow{"LittleEndian", exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 6)})), 6},
        ParseRow{"BigEndian", exif(true, 8, ifd(true, {entry(true, 0x0112, 3, 1, 8)})), 8},
        ParseRow{"AfterOtherTags",
                 exif(true, 8,
                      ifd(true, {entry(true, 0x010F, 2, 4, 0x6162),
                                 entry(true, 0x0112, 3, 1, 3)})),
                 3},
        ParseRow{"IfdFurtherOn",
                 exif(false, 12, [] {
                     std::vector<uint8_t> b = {9, 9, 9, 9};
                     const auto d = ifd(false, {entry(false, 0x0112, 3, 1, 5)});
                     b.insert(b.end(), d.begin(), d.end());
                     return b;
                 }()),
                 5},
        ParseRow{"ValueZero", exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 0)})), 1},
        ParseRow{"ValueNine", exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 9)})), 1},
        ParseRow{"TypeLong", exif(false, 8, ifd(false, {entry(false, 0x0112, 4, 1, 6)})), 1},
        ParseRow{"CountZero", exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 0, 6)})), 1},
        ParseRow{"CountTwo", exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 2, 6)})), 1},
        ParseRow{"NoEntries", exif(false, 8, ifd(false, {})), 1},
        ParseRow{"IfdPastTheEnd", exif(false, 4000, ifd(false, {entry(false, 0x0112, 3, 1, 6)})), 1},
        ParseRow{"IfdInsideTheHeader", exif(false, 2, ifd(false, {entry(false, 0x0112, 3, 1, 6)})), 1},
        ParseRow{"IfdAtTheLastByte", exif(false, 9, {0}), 1},
        ParseRow{"EntryCountPastTheEnd", exif(false, 8, {0xFF, 0xFF, 0x12, 0x01, 3, 0}), 1},
        ParseRow{"EntryCutShort",
                 cut(exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 6)})), 6 + 8 + 2 + 9), 1},
        ParseRow{"NoNextIfdOffset",
                 exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 7)}, false)), 7},
        ParseRow{"TwoBytes", {'E', 'x'}, 1},
        ParseRow{"Empty", {}, 1},
        ParseRow{"HeaderOnly", cut(exif(false, 8, {}), 10), 1},
        ParseRow{"BadByteOrder", [] {
                     auto v = exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 6)}));
                     v[6] = 'X';
                     return v;
                 }(), 1},
        ParseRow{"BadMagic", [] {
                     auto v = exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 6)}));
                     v[8] = 43;
                     return v;
                 }(), 1},
        ParseRow{"NotExif", [] {
                     auto v = exif(false, 8, ifd(false, {entry(false, 0x0112, 3, 1, 6)}));
                     v[0] = 'X';
                     return v;
                 }(), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The written file without its APP1 segment, which is all an orientation adds.
std::vector<uint8_t> withoutApp1(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out(file.begin(), file.begin() + 2);
    std::size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF && file[i + 1] != 0xDA) {
        const std::size_t length = std::size_t{file[i + 2]} << 8 | file[i + 3];
        if (file[i + 1] != 0xE1)
            out.insert(out.end(), file.begin() + i, file.begin() + i + 2 + length);
        i += 2 + length;
    }
    out.insert(out.end(), file.begin() + i, file.end());
    return out;
}

class Turned : public ::testing::TestWithParam<int> {};

// 64 x 32 quadrants under limits 40 x 20: as stored, 40 x 20; seen turned (32 x 64, portrait),
// the height limit makes it 10 x 20 as seen, a raster of 20 x 10.
TEST_P(Turned, FitsAsSeenAndKeepsTheTagAlone) {
    const int orientation = GetParam();
    TempDir dir;
    tk::Fixture f;
    f.width = 64;
    f.height = 32;
    f.pixel = [](int x, int y) {
        return y < 16 ? (x < 32 ? tk::Rgb{255, 0, 0} : tk::Rgb{0, 255, 0})
                      : (x < 32 ? tk::Rgb{0, 0, 255} : tk::Rgb{255, 255, 255});
    };
    const auto plain = tk::makeJpeg(f);
    f.orientation = orientation;
    const std::string path = dir.file("o.jpg"), reference = dir.file("r.jpg");
    writeBytes(path, tk::makeJpeg(f));
    resizePicture(path, 40, 20);
    const auto written = readBytes(path);

    const bool turned = orientation >= 5;
    const Frame frame = frameOf(parseSegments(written));
    EXPECT_EQ(frame.width, turned ? 20 : 40);
    EXPECT_EQ(frame.height, turned ? 10 : 20);

    const auto segs = parseSegments(written);
    ASSERT_GE(segs.size(), 3u);
    EXPECT_EQ(segs[1].marker, 0xE0) << "the JFIF segment first";
    int app1 = 0;
    for (const auto& s : segs)
        app1 += s.marker == 0xE1;
    if (orientation == 1) {
        EXPECT_EQ(app1, 0);
    } else {
        ASSERT_EQ(app1, 1);
        EXPECT_EQ(segs[2].marker, 0xE1) << "right after the JFIF segment";
        const std::vector<uint8_t> expected = {
            'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
            8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, uint8_t(orientation),
            0,   0,   0,   0,    0,    0};
        EXPECT_EQ(segs[2].payload, expected);
    }
    // Otherwise the bytes of the same raster resized to the same size without a tag.
    writeBytes(reference, plain);
    const int32_t width = turned ? 20 : 40;
    resizePicture(reference, width, 100000);
    EXPECT_TRUE(withoutApp1(written) == readBytes(reference));

#ifndef _WIN32
    // A tool of its own reads the same orientation back.
    if (std::system("command -v exiftool >/dev/null 2>&1") == 0) {
        const std::string out = dir.file("tag.txt");
        ASSERT_EQ(
            std::system(("exiftool -n -s3 -Orientation '" + path + "' > '" + out + "'").c_str()),
            0);
        const auto text = readBytes(out);
        const std::string shown(text.begin(), text.end());
        EXPECT_EQ(shown, orientation == 1 ? std::string() : std::to_string(orientation) + "\n");
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Orientations, Turned, ::testing::Range(1, 9),
                         [](const auto& info) { return std::to_string(info.param); });

// Two EXIF segments that could disagree: neither is trusted.
TEST(Orientation, SeveralExifSegmentsCountAsNone) {
    tk::Fixture f;
    f.width = 64;
    f.height = 32;
    f.orientation = 6;
    auto bytes = tk::makeJpeg(f);
    // The fixture's EXIF segment once more, right after it.
    std::size_t at = 2;
    while (!(bytes[at] == 0xFF && bytes[at + 1] == 0xE1))
        at += 2 + (std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    const std::size_t length = 2 + (std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    const std::vector<uint8_t> segment(bytes.begin() + at, bytes.begin() + at + length);
    bytes.insert(bytes.begin() + at + length, segment.begin(), segment.end());
    TJPEGImage picture;
    picture.LoadFromData(Bytes(bytes.begin(), bytes.end()), "x");
    EXPECT_EQ(picture.Orientation(), 1);
    bytes.erase(bytes.begin() + at, bytes.begin() + at + length);
    picture.LoadFromData(Bytes(bytes.begin(), bytes.end()), "x");
    EXPECT_EQ(picture.Orientation(), 6);
}

// One IFD entry with a value of 32 bits, or four bytes, in its field.
std::vector<uint8_t> entry32(bool big, uint16_t tag, uint16_t type, uint32_t count,
                             const std::vector<uint8_t>& field) {
    std::vector<uint8_t> e = entry(big, tag, type, count, 0);
    std::copy(field.begin(), field.end(), e.begin() + 8);
    return e;
}

std::vector<uint8_t> long32(bool big, uint32_t v) {
    return big ? std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                                      uint8_t(v)}
               : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                      uint8_t(v >> 24)};
}

// A camera's mark of Adobe RGB: IFD0 at 8 points to the Exif IFD at 26, whose ColorSpace is
// `space` and whose interoperability IFD, at `interopAt` (56 where it lies), holds `index`.
struct Mark {
    bool big = true;
    uint16_t space = 0xFFFF, spaceType = 3;
    const char* index = "R03";
    uint32_t exifAt = 26, interopAt = 56;
};

std::vector<uint8_t> markPayload(const Mark& m) {
    std::vector<uint8_t> body = ifd(m.big, {entry32(m.big, 0x8769, 4, 1, long32(m.big, m.exifAt))});
    const auto exifIfd = ifd(m.big, {entry(m.big, 0xA001, m.spaceType, 1, m.space),
                                     entry32(m.big, 0xA005, 4, 1, long32(m.big, m.interopAt))});
    body.insert(body.end(), exifIfd.begin(), exifIfd.end());
    const auto interop =
        ifd(m.big, {entry32(m.big, 0x0001, 2, 4,
                            {uint8_t(m.index[0]), uint8_t(m.index[1]), uint8_t(m.index[2]), 0})});
    body.insert(body.end(), interop.begin(), interop.end());
    return exif(m.big, 8, body);
}

struct MarkRow {
    const char* name;
    std::vector<uint8_t> payload;
    bool marked;
};

void PrintTo(const MarkRow& row, std::ostream* os) {
    *os << row.name;
}

class AdobeRgbMark : public ::testing::TestWithParam<MarkRow> {};

TEST_P(AdobeRgbMark, IsReadWithinTheSegmentOrIsNone) {
    const MarkRow& r = GetParam();
    std::vector<uint8_t> exact(r.payload);
    EXPECT_EQ(exifAdobeRgbMark(exact.empty() ? nullptr : exact.data(), exact.size()), r.marked);
}

Mark with(std::function<void(Mark&)> tweak) {
    Mark m;
    tweak(m);
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, AdobeRgbMark,
    ::testing::
        Values(MarkRow{"BigEndian", markPayload(Mark{}), true},
               MarkRow{"LittleEndian", markPayload(with([](Mark& m) { m.big = false; })), true},
               MarkRow{"WrittenBack", exifPayload(1, true), true},
               MarkRow{"WrittenBackWithTheOrientation", exifPayload(6, true), true},
               MarkRow{"Srgb", markPayload(with([](Mark& m) { m.space = 1; })), false},
               MarkRow{"ColorSpaceLong", markPayload(with([](Mark& m) { m.spaceType = 4; })),
                       false},
               MarkRow{"IndexR98", markPayload(with([](Mark& m) { m.index = "R98"; })), false},
               MarkRow{"ExifIfdPastTheEnd", markPayload(with([](Mark& m) { m.exifAt = 4000; })),
                       false},
               MarkRow{"InteropIfdPastTheEnd",
                       markPayload(with([](Mark& m) { m.interopAt = 4000; })), false},
               MarkRow{"InteropIfdInsideTheHeader",
                       markPayload(with([](Mark& m) { m.interopAt = 4; })), false},
               MarkRow{"CutBeforeTheIndex", cut(markPayload(Mark{}), 6 + 56 + 6), false},
               MarkRow{"OrientationAlone", exifPayload(6), false},
               MarkRow{
                   "NotExif",
                   [] {
                       auto v = markPayload(Mark{});
                       v[0] = 'X';
                       return v;
                   }(),
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture whose camera marked it Adobe RGB keeps the mark, with its orientation beside it when it
// has one, in the one EXIF segment written; the rest is the picture's without it. A picture marked
// sRGB gets no EXIF segment at all.
TEST(AdobeRgbMark, KeptInTheSegmentOfTheOrientation) {
    TempDir dir;
    tk::Fixture f;
    f.width = 64;
    f.height = 32;
    f.pixel = tk::cameraLike;
    const auto plain = tk::makeJpeg(f);
    auto resizedFrom = [&](const std::vector<uint8_t>& source) {
        writeBytes(dir.file("p.jpg"), source);
        resizePicture(dir.file("p.jpg"), 40, 40);
        return readBytes(dir.file("p.jpg"));
    };
    auto app1 = [](const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> s = {0xFF, 0xE1, uint8_t((payload.size() + 2) >> 8),
                                  uint8_t(payload.size() + 2)};
        s.insert(s.end(), payload.begin(), payload.end());
        return s;
    };
    const auto reference = resizedFrom(plain);

    const auto marked = resizedFrom(withSegments(plain, {app1(markPayload(Mark{}))}));
    const auto segs = parseSegments(marked);
    ASSERT_GE(segs.size(), 3u);
    ASSERT_EQ(segs[2].marker, 0xE1) << "right after the JFIF segment";
    EXPECT_TRUE(exifAdobeRgbMark(segs[2].payload.data(), segs[2].payload.size()));
    EXPECT_EQ(exifOrientation(segs[2].payload.data(), segs[2].payload.size()), 1);
    EXPECT_TRUE(withoutApp1(marked) == reference);

    const auto srgb =
        resizedFrom(withSegments(plain, {app1(markPayload(with([](Mark& m) { m.space = 1; })))}));
    EXPECT_TRUE(srgb == reference) << "no EXIF segment for sRGB";

#ifndef _WIN32
    // A tool of its own reads both back, with the orientation.
    if (std::system("command -v exiftool >/dev/null 2>&1") == 0) {
        // The mark's interoperability IFD after an IFD0 that also holds the orientation.
        Mark m;
        m.exifAt = 38;
        m.interopAt = 68;
        auto payload = markPayload(m);
        const auto both = exif(true, 8, [&] {
            std::vector<uint8_t> body = ifd(true, {entry(true, 0x0112, 3, 1, 6),
                                                   entry32(true, 0x8769, 4, 1, long32(true, 38))});
            body.insert(body.end(), payload.begin() + 6 + 8 + 18, payload.end());
            return body;
        }());
        ASSERT_TRUE(exifAdobeRgbMark(both.data(), both.size()));
        const std::string path = dir.file("both.jpg"), out = dir.file("tags.txt");
        writeBytes(path, withSegments(plain, {app1(both)}));
        resizePicture(path, 40, 40);
        ASSERT_EQ(std::system(("exiftool -n -s3 -Orientation -ColorSpace -InteropIndex '" + path +
                               "' > '" + out + "'")
                                  .c_str()),
                  0);
        const auto text = readBytes(out);
        EXPECT_EQ(std::string(text.begin(), text.end()), "6\n65535\nR03\n");
    }
#endif
}

} // namespace
