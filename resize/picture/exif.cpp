// A bounds-checked reader of the EXIF data that survives a resize (the orientation, a camera's
// Adobe RGB mark), and the segment written back for them.
#include "picture/exif.h"

#include <cstring>
#include <optional>

namespace jr {

namespace {

// A TIFF structure inside an APP1 payload that starts with "Exif\0\0": every read is checked
// against the payload's end.
class Tiff {
  public:
    Tiff(const uint8_t* payload, std::size_t size) {
        static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (!payload || size < sizeof kExif + 8 || std::memcmp(payload, kExif, sizeof kExif) != 0)
            return;
        tiff_ = payload + sizeof kExif;
        length_ = size - sizeof kExif;
        if (tiff_[0] == 'M' && tiff_[1] == 'M')
            big_ = true;
        else if (!(tiff_[0] == 'I' && tiff_[1] == 'I'))
            return;
        valid_ = u16(2) == 42;
    }

    bool valid() const { return valid_; }
    uint32_t ifd0() const { return u32(4); }

    // The offset of the entry with the tag in the IFD at offset ifd, if the IFD lies whole
    // inside the payload and holds it.
    std::optional<std::size_t> find(uint32_t ifd, uint16_t tag) const {
        if (ifd < 8 || ifd > length_ || length_ - ifd < 2)
            return std::nullopt;
        const uint32_t entries = u16(ifd);
        if (entries > (length_ - ifd - 2) / 12)
            return std::nullopt; // the entries run past the segment
        for (uint32_t i = 0; i < entries; ++i) {
            const std::size_t entry = ifd + 2 + std::size_t{12} * i;
            if (u16(entry) == tag)
                return entry;
        }
        return std::nullopt;
    }

    // The value of a one-value entry of the type (3 SHORT, 4 LONG), held left-justified.
    std::optional<uint32_t> single(std::optional<std::size_t> entry, uint16_t type) const {
        if (!entry || u16(*entry + 2) != type || u32(*entry + 4) != 1)
            return std::nullopt;
        return type == 3 ? u16(*entry + 8) : u32(*entry + 8);
    }

    // The four bytes of an entry's value field.
    const uint8_t* field(std::size_t entry) const { return tiff_ + entry + 8; }
    uint32_t count(std::size_t entry) const { return u32(entry + 4); }
    uint16_t type(std::size_t entry) const { return static_cast<uint16_t>(u16(entry + 2)); }

  private:
    uint32_t u16(std::size_t at) const {
        return big_ ? (uint32_t{tiff_[at]} << 8 | tiff_[at + 1])
                    : (uint32_t{tiff_[at + 1]} << 8 | tiff_[at]);
    }
    uint32_t u32(std::size_t at) const {
        return big_ ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    }

    const uint8_t* tiff_ = nullptr;
    std::size_t length_ = 0;
    bool big_ = false;
    bool valid_ = false;
};

constexpr uint16_t kOrientation = 0x0112, kExifIfd = 0x8769, kColorSpace = 0xA001,
                   kInteropIfd = 0xA005, kInteropIndex = 0x0001;
constexpr uint16_t kShort = 3, kLong = 4, kAscii = 2;
constexpr uint32_t kUncalibrated = 0xFFFF;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
// One big-endian entry; a SHORT value left-justified in its field.
void putEntry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, 1);
    if (type == kShort) {
        put16(out, value);
        put16(out, 0);
    } else {
        put32(out, value);
    }
}

} // namespace

int exifOrientation(const uint8_t* payload, std::size_t size) {
    const Tiff tiff(payload, size);
    if (!tiff.valid())
        return 1;
    const std::optional<std::size_t> entry = tiff.find(tiff.ifd0(), kOrientation);
    if (!entry)
        return 1;
    const std::optional<uint32_t> value = tiff.single(entry, kShort);
    return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 1;
}

bool exifAdobeRgbMark(const uint8_t* payload, std::size_t size) {
    const Tiff tiff(payload, size);
    if (!tiff.valid())
        return false;
    const std::optional<uint32_t> exifIfd = tiff.single(tiff.find(tiff.ifd0(), kExifIfd), kLong);
    if (!exifIfd)
        return false;
    const std::optional<uint32_t> space = tiff.single(tiff.find(*exifIfd, kColorSpace), kShort);
    const std::optional<uint32_t> interop = tiff.single(tiff.find(*exifIfd, kInteropIfd), kLong);
    if (space != kUncalibrated || !interop)
        return false;
    const std::optional<std::size_t> index = tiff.find(*interop, kInteropIndex);
    // "R03" and its closing zero, held in the entry's value field.
    return index && tiff.type(*index) == kAscii && tiff.count(*index) == 4 &&
           std::memcmp(tiff.field(*index), "R03", 4) == 0;
}

std::vector<uint8_t> exifPayload(int orientation, bool adobeRgbMark) {
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const bool turned = orientation != 1;
    const uint32_t ifd0Entries = (turned ? 1 : 0) + (adobeRgbMark ? 1 : 0);
    const uint32_t exifAt = 8 + 2 + 12 * ifd0Entries + 4, interopAt = exifAt + 2 + 2 * 12 + 4;
    put16(out, ifd0Entries);
    if (turned)
        putEntry(out, kOrientation, kShort, static_cast<uint32_t>(orientation));
    if (adobeRgbMark)
        putEntry(out, kExifIfd, kLong, exifAt);
    put32(out, 0); // no next IFD
    if (adobeRgbMark) {
        put16(out, 2);
        putEntry(out, kColorSpace, kShort, kUncalibrated);
        putEntry(out, kInteropIfd, kLong, interopAt);
        put32(out, 0);
        put16(out, 1);
        put16(out, kInteropIndex);
        put16(out, kAscii);
        put32(out, 4);
        out.insert(out.end(), {'R', '0', '3', 0});
        put32(out, 0);
    }
    return out;
}

} // namespace jr
