// Writes the seed corpora of the fuzz targets into FOLDER/<target>/, from the kinds of picture
// the tests make: every coding the core reads, EXIF segments of both byte orders, colour
// profiles in one and in several chunks, recovery copies of both forms, runs' records of their
// temporary files.
//   make_seeds FOLDER
#include "files/recovery.h"
#include "picture/exif.h"
#include "testkit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using jr::testkit::Fixture;
using jr::testkit::Kind;

namespace {

// Set once by main before the first seed() call; seed() builds its paths from it.
fs::path top;

// A template because the seeds come both as std::vector<uint8_t> and as jr::Bytes; it needs only
// data() and size(). A folder that already exists is no error, and a seed of the same target and
// name is overwritten, so names must differ within a target.
template <class Range>
void seed(const std::string& target, const std::string& name, const Range& bytes) {
    fs::create_directories(top / target);
    // Without binary mode, Windows would write each 0x0A byte as two bytes and spoil the seed.
    std::ofstream out(top / target / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> withPrefix(std::vector<uint8_t> prefix, const std::vector<uint8_t>& rest) {
    prefix.insert(prefix.end(), rest.begin(), rest.end());
    return prefix;
}

// The payload of the first APP1 segment of a file.
std::vector<uint8_t> app1Of(const std::vector<uint8_t>& jpeg) {
    // Starts at 2 to step over the start-of-image marker. The big-endian length counts its own two
    // bytes but not the marker's two: for a segment at 2 with length 16, the payload is bytes 6 to
    // 19 and the next marker is at 20. With no APP1 before the walk ends, the result is empty.
    for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
        const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xE1)
            return std::vector<uint8_t>(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length);
        i += 2 + length;
    }
    return {};
}

// A well-formed RGB profile of n bytes (n >= 128): its size, the colour space, the signature.
std::vector<uint8_t> rgbProfile(std::size_t n) {
    std::vector<uint8_t> p(n, 0);
    // The size goes in big-endian: 300 becomes 00 00 01 2C.
    p[0] = uint8_t(n >> 24), p[1] = uint8_t(n >> 16), p[2] = uint8_t(n >> 8), p[3] = uint8_t(n);
    std::copy_n("RGB ", 4, p.begin() + 16);
    std::copy_n("acsp", 4, p.begin() + 36);
    return p;
}

// The profile target's input: chunks of number, count, length and bytes.
std::vector<uint8_t> chunks(const std::vector<uint8_t>& profile, int parts, bool reversed) {
    std::vector<std::vector<uint8_t>> made;
    // Rounded up, so that no byte is left over: 300 bytes in 3 parts give 100 each, 301 would give
    // 101, 101 and 99.
    const std::size_t each = (profile.size() + parts - 1) / parts;
    for (int k = 0; k < parts; ++k) {
        const std::size_t from = k * each, to = std::min(profile.size(), from + each);
        // The length has a single byte, so a part may hold at most 255 bytes. That is why the
        // 300-byte profile is cut into two or more, and the one-chunk seed uses 200.
        std::vector<uint8_t> c{uint8_t(k + 1), uint8_t(parts), uint8_t(to - from)};
        c.insert(c.end(), profile.begin() + from, profile.begin() + to);
        made.push_back(c);
    }
    // Whole chunks change places and keep their numbers: three parts come out as 3, 2, 1.
    if (reversed)
        std::reverse(made.begin(), made.end());
    std::vector<uint8_t> out;
    for (const auto& c : made)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    top = argv[1];
    // Each row names only what differs from the default Fixture; its name becomes the file name
    // under both header and step.
    const std::pair<const char*, Fixture> pictures[] = {
        {"baseline", Fixture{}},
        {"progressive", Fixture{.kind = Kind::Progressive}},
        {"grey", Fixture{.kind = Kind::Grey}},
        {"cmyk", Fixture{.kind = Kind::Cmyk}},
        {"ycck", Fixture{.kind = Kind::Ycck}},
        {"rgbcoded", Fixture{.kind = Kind::RgbCoded}},
        {"two-components", Fixture{.kind = Kind::TwoComponents}},
        {"444", Fixture{.sampling = 444}},
        {"422", Fixture{.sampling = 422}},
        {"restarts", Fixture{.width = 32, .height = 32, .restartRows = 1}},
        {"arithmetic", Fixture{.arithmetic = true}},
        {"component-scans", Fixture{.componentScans = true}},
        {"segments", Fixture{.extraSegments = true}},
        {"turned", Fixture{.orientation = 6}},
        {"odd-size", Fixture{.width = 17, .height = 9}},
    };
    for (const auto& [name, fixture] : pictures) {
        const std::vector<uint8_t> jpeg = jr::testkit::makeJpeg(fixture);
        // The header target takes the low bit of the first byte as its eight-bit flag: 0 here, 1
        // for the seed after the loop.
        seed("header", name, withPrefix({0}, jpeg));
        seed("step", name, withPrefix({31, 23}, jpeg));
    }
    seed("header", "eight-bit", withPrefix({1}, jr::testkit::makeJpeg(Fixture{})));
    for (int o = 1; o <= 8; ++o)
        for (const bool mark : {false, true})
            seed("exif", "be-" + std::to_string(o) + (mark ? "-mark" : ""),
                 jr::exifPayload(o, mark));
    // The EXIF target takes a bare payload, so the marker and length are stripped from the
    // picture's segment.
    seed("exif", "le-6", app1Of(jr::testkit::makeJpeg(Fixture{.orientation = 6})));
    const std::vector<uint8_t> profile = rgbProfile(300);
    seed("profile", "one", chunks(rgbProfile(200), 1, false));
    seed("profile", "two", chunks(profile, 2, false));
    seed("profile", "three-reversed", chunks(profile, 3, true));
    std::vector<uint8_t> missing = chunks(profile, 3, false);
    // Three chunks of 3 + 100 bytes make 309; two thirds is 206, exactly the first two chunks,
    // which still announce a count of three.
    missing.resize(missing.size() * 2 / 3);
    seed("profile", "missing", missing);
    jr::recovery::Record record;
    record.target = "/home/user/Pictures/a.jpg";
    record.identity = {2049, 123456, 0, 1700000000};
    const std::vector<uint8_t> old = jr::testkit::makeJpeg(Fixture{});
    // Length and checksum are taken from the very bytes appended below, so the whole copy agrees
    // with its header.
    record.oldLength = old.size();
    record.newLength = old.size() / 2;
    record.checksum = jr::recovery::checksum(old.data(), old.size());
    jr::Bytes copy = jr::recovery::header(record);
    copy.insert(copy.end(), old.begin(), old.end());
    seed("recovery", "whole", copy);
    // Only the picture's tail is lost: the header still states the full old length.
    copy.resize(copy.size() - 10);
    seed("recovery", "cut", copy);
    jr::Bytes run = jr::recovery::runRecordHeader();
    for (const char* path :
         {"/home/user/Pictures/.a.jpg.Xy12Ab", "/home/user/Pictures/.b.jpg.k9QmZ0",
          "\\\\?\\C:\\Photos\\.c.jpg.00ff1e"}) {
        const jr::Bytes entry = jr::recovery::temporaryEntry(path);
        run.insert(run.end(), entry.begin(), entry.end());
    }
    seed("runrecord", "whole", run);
    // Changed only after the whole record is written, so that seed keeps its entries as made.
    run[jr::recovery::kEntryAlign + jr::recovery::kEntryStateAt] = jr::recovery::kEntryDropped;
    run.resize(run.size() - 20);
    seed("runrecord", "dropped-and-cut", run);
    return 0;
}
