// A photo keeps its colours: an RGB colour profile goes with the pixels byte for byte, whatever
// its size and the order of its chunks; anything else is dropped without an error, and the file
// is then written as a picture without one. Built for Linux and for Windows; the look itself is
// checked with Little CMS where it is installed.
#include "base/errors.h"
#include "jpegparse.h"
#include "picture/jpegimage.h"
#include "pictures.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// The profile a file carries, reassembled from its ICC_PROFILE chunks by their numbers, and the
// markers of its segments before the first frame.
struct Carried {
    std::optional<std::vector<uint8_t>> profile;
    std::vector<uint8_t> markers;
};

Carried carried(const std::vector<uint8_t>& file) {
    Carried c;
    std::map<int, std::vector<uint8_t>> chunks;
    for (const Segment& s : parseSegments(file)) {
        if (s.marker >= 0xC0 && s.marker <= 0xC2)
            break;
        if (s.marker == 0xD8)
            continue;
        c.markers.push_back(s.marker);
        if (s.marker == 0xE2 && s.payload.size() >= 14 &&
            std::string(s.payload.begin(), s.payload.begin() + 12) ==
                std::string("ICC_PROFILE\0", 12))
            chunks[s.payload[12]].assign(s.payload.begin() + 14, s.payload.end());
    }
    if (!chunks.empty()) {
        c.profile.emplace();
        for (const auto& [seq, part] : chunks)
            c.profile->insert(c.profile->end(), part.begin(), part.end());
    }
    return c;
}

// Every segment of one kind taken out of a file.
std::vector<uint8_t> without(const std::vector<uint8_t>& file, uint8_t marker) {
    std::vector<uint8_t> out(file.begin(), file.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
        const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
        if (file[at + 1] != marker)
            out.insert(out.end(), file.begin() + at, file.begin() + at + 2 + length);
        at += 2 + length;
    }
    out.insert(out.end(), file.begin() + at, file.end());
    return out;
}

// Resized so that the longer side, as the picture is seen, is `side`.
std::vector<uint8_t> resized(const TempDir& dir, const std::vector<uint8_t>& source, int32_t side) {
    const std::string path = dir.file("p.jpg");
    writeBytes(path, source);
    resizePicture(path, side, side);
    return readBytes(path);
}

tk::Fixture fixture(tk::Kind kind = tk::Kind::Baseline, int orientation = 0) {
    tk::Fixture f;
    f.width = 96;
    f.height = 64;
    f.kind = kind;
    f.pixel = tk::cameraLike;
    f.orientation = orientation;
    return f;
}

struct KeptRow {
    const char* name;
    std::size_t size;
    bool reversed; // the chunks stored last first
    int orientation;
};

void PrintTo(const KeptRow& row, std::ostream* os) {
    *os << row.name;
}

class ProfileKept : public ::testing::TestWithParam<KeptRow> {};

// The profile comes out byte for byte, right after the JFIF segment and the orientation's, and
// the rest of the file is what the picture without a profile writes.
TEST_P(ProfileKept, ByteForByteAfterTheJfifSegment) {
    const KeptRow& r = GetParam();
    TempDir dir;
    const std::vector<uint8_t> plain = tk::makeJpeg(fixture(tk::Kind::Baseline, r.orientation));
    const std::vector<uint8_t> profile = iccProfile(r.size);
    std::vector<std::vector<uint8_t>> chunks = iccChunks(profile);
    if (r.reversed)
        std::reverse(chunks.begin(), chunks.end());
    const std::vector<uint8_t> written = resized(dir, withSegments(plain, chunks), 48);

    const Carried c = carried(written);
    ASSERT_TRUE(c.profile.has_value()) << "no profile written";
    EXPECT_TRUE(*c.profile == profile) << "the profile's bytes changed";
    const std::size_t expectedChunks = (r.size + 65518) / 65519;
    std::vector<uint8_t> markers = {0xE0};
    if (r.orientation > 1)
        markers.push_back(0xE1);
    markers.insert(markers.end(), expectedChunks, 0xE2);
    EXPECT_EQ(std::vector<uint8_t>(c.markers.begin(),
                                   c.markers.begin() + std::min(c.markers.size(), markers.size())),
              markers);
    EXPECT_TRUE(without(written, 0xE2) == resized(dir, plain, 48))
        << "the pixels differ from the picture's without a profile";
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileKept,
                         ::testing::Values(KeptRow{"OneChunk", 3144, false, 0},
                                           KeptRow{"FourChunks", 200000, false, 0},
                                           KeptRow{"ChunksOutOfOrder", 200000, true, 0},
                                           KeptRow{"AfterTheOrientation", 3144, false, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DroppedRow {
    const char* name;
    tk::Kind kind;
    std::function<std::vector<std::vector<uint8_t>>()> segments;
};

void PrintTo(const DroppedRow& row, std::ostream* os) {
    *os << row.name;
}

class ProfileDropped : public ::testing::TestWithParam<DroppedRow> {};

// Dropped without an error: the file is what the picture without a profile writes.
TEST_P(ProfileDropped, WrittenAsWithout) {
    const DroppedRow& r = GetParam();
    TempDir dir;
    const std::vector<uint8_t> plain = tk::makeJpeg(fixture(r.kind));
    const std::vector<uint8_t> written = resized(dir, withSegments(plain, r.segments()), 48);
    EXPECT_FALSE(carried(written).profile.has_value());
    EXPECT_TRUE(written == resized(dir, plain, 48));
}

std::vector<uint8_t> part(const std::vector<uint8_t>& p, std::size_t from, std::size_t n) {
    return std::vector<uint8_t>(p.begin() + from, p.begin() + from + n);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileDropped,
    ::testing::Values(DroppedRow{"CmykProfileOnACmykPicture", tk::Kind::Cmyk,
                                 [] { return iccChunks(iccProfile(3000, "CMYK")); }},
                      DroppedRow{"GreyProfileOnAGreyPicture", tk::Kind::Grey,
                                 [] { return iccChunks(iccProfile(3000, "GRAY")); }},
                      DroppedRow{"LabProfile", tk::Kind::Baseline,
                                 [] { return iccChunks(iccProfile(3000, "Lab ")); }},
                      DroppedRow{"ChunkMissing", tk::Kind::Baseline,
                                 [] {
                                     auto chunks = iccChunks(iccProfile(200000));
                                     chunks.erase(chunks.begin() + 1);
                                     return chunks;
                                 }},
                      DroppedRow{"SameNumberTwice", tk::Kind::Baseline,
                                 [] {
                                     const auto p = iccProfile(2000);
                                     return std::vector<std::vector<uint8_t>>{
                                         iccChunk(part(p, 0, 1000), 1, 2),
                                         iccChunk(part(p, 1000, 1000), 1, 2)};
                                 }},
                      DroppedRow{"CountsDisagree", tk::Kind::Baseline,
                                 [] {
                                     const auto p = iccProfile(2000);
                                     return std::vector<std::vector<uint8_t>>{
                                         iccChunk(part(p, 0, 1000), 1, 2),
                                         iccChunk(part(p, 1000, 1000), 2, 3)};
                                 }},
                      DroppedRow{"SizeFieldDisagrees", tk::Kind::Baseline,
                                 [] {
                                     auto p = iccProfile(3000);
                                     p[3] ^= 1;
                                     return iccChunks(p);
                                 }},
                      DroppedRow{"NoSignature", tk::Kind::Baseline,
                                 [] {
                                     auto p = iccProfile(3000);
                                     p[36] = 'x';
                                     return iccChunks(p);
                                 }},
                      DroppedRow{"ShorterThanAHeader", tk::Kind::Baseline,
                                 [] { return iccChunks(iccProfile(100)); }},
                      DroppedRow{"LargerThanFourMegabytes", tk::Kind::Baseline,
                                 [] { return iccChunks(iccProfile((std::size_t{4} << 20) + 1)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A profile of the largest size kept is counted in what the step holds: held with the picture and
// again in the new file. The estimate from the file's start counts it too, or says it cannot.
TEST(ProfileMemory, CountedInTheStep) {
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    const std::size_t size = std::size_t{4} << 20;
    writeBytes(path, withSegments(tk::makeJpeg(fixture()), iccChunks(iccProfile(size))));
    PictureStep withProfile(path, 48, 100000);
    const std::string plainPath = dir.file("plain.jpg");
    writeBytes(plainPath, tk::makeJpeg(fixture()));
    PictureStep plain(plainPath, 48, 100000);
    EXPECT_GE(withProfile.workBytes(), plain.workBytes() + 3 * size)
        << "the file's copy, the profile and its copy in the new file";
    const std::optional<std::size_t> estimate = estimateStepBytes(path, 48, 100000);
    if (estimate) {
        EXPECT_GE(*estimate, withProfile.workBytes());
    }
    const std::vector<uint8_t> written = [&] {
        writeBytes(dir.file("q.jpg"), readBytes(path));
        resizePicture(dir.file("q.jpg"), 48, 100000);
        return readBytes(dir.file("q.jpg"));
    }();
    ASSERT_TRUE(carried(written).profile.has_value());
    EXPECT_EQ(carried(written).profile->size(), size);
}

#ifndef _WIN32
int shell(const std::string& command) {
    return std::system(command.c_str());
}

// The mean colour of a JPEG.
tk::Rgb meanColour(const std::vector<uint8_t>& jpeg) {
    const tk::Decoded d = tk::decodeRgb(jpeg);
    uint64_t sum[3] = {};
    for (std::size_t i = 0; i < d.rgb.size(); ++i)
        sum[i % 3] += d.rgb[i];
    const uint64_t n = std::max<uint64_t>(1, d.rgb.size() / 3);
    return tk::Rgb{uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)};
}

int distance(tk::Rgb a, tk::Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The look is kept: the source and the result, each seen in sRGB through its own profile, agree;
// the result seen as plain sRGB does not, so a dropped profile would show. Other programs read
// the profile back.
TEST(ProfileLook, SeenThroughItsProfileAsTheSourceWas) {
    const std::string wide = "/usr/share/color/icc/colord/ProPhotoRGB.icc";
    const std::string srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (shell("command -v jpgicc >/dev/null && command -v convert >/dev/null && test -r " + wide +
              " && test -r " + srgb) != 0)
        GTEST_SKIP() << "jpgicc, convert or colord's profiles are not installed";
    TempDir dir;
    const std::string source = dir.file("source.jpg"), picture = dir.file("p.jpg");
    ASSERT_EQ(shell("convert -size 200x150 xc:'rgb(200,60,40)' -profile " + srgb + " -profile " +
                    wide + " -quality 95 " + source),
              0);
    writeBytes(picture, readBytes(source));
    resizePicture(picture, 100, 100000);

    const std::string seenSource = dir.file("seen-source.jpg"), seen = dir.file("seen.jpg"),
                      plain = dir.file("plain.jpg");
    ASSERT_EQ(shell("jpgicc " + source + " " + seenSource + " >/dev/null"), 0);
    ASSERT_EQ(shell("jpgicc " + picture + " " + seen + " >/dev/null"), 0);
    ASSERT_EQ(shell("jpgicc -n " + picture + " " + plain + " >/dev/null"), 0);
    const tk::Rgb expected = meanColour(readBytes(seenSource));
    EXPECT_LE(distance(meanColour(readBytes(seen)), expected), 6);
    EXPECT_GE(distance(meanColour(readBytes(plain)), expected), 30)
        << "the profile makes no difference here: the test shows nothing";

    ASSERT_EQ(shell("identify -format '%[profile:icc]' " + picture + " > " + dir.file("desc") +
                    " 2>/dev/null"),
              0);
    const std::vector<uint8_t> desc = readBytes(dir.file("desc"));
    EXPECT_EQ(std::string(desc.begin(), desc.end()), "ProPhoto RGB");
}
#endif

} // namespace
