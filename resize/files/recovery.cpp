// The record format of the copies kept on the in-place path, the same on every platform.
#include "files/recovery.h"

#include <algorithm>
#include <cstring>

namespace jr::recovery {

namespace {
// The last character tells the two forms apart: header() writes only this one, while decode()
// still reads the older one as well.
constexpr char kMagic[8] = {'J', 'R', 'R', 'E', 'C', 'O', 'V', '2'};
// Copies from before the identity had its second half.
constexpr char kMagicFirst[8] = {'J', 'R', 'R', 'E', 'C', 'O', 'V', '1'};
constexpr char kRunMagic[8] = {'J', 'R', 'R', 'U', 'N', 'T', 'M', '1'};
// Opens each entry, so that the reader can find the next whole one after a hole or a torn one.
constexpr char kEntryMagic[8] = {'J', 'R', 'T', 'E', 'M', 'P', 'E', 'N'};
constexpr uint8_t kEntryLive = 'L';
// Longer than any path a system gives; a length beyond it is a torn entry.
constexpr uint64_t kLongestPath = 1u << 17;

// Low byte first whatever the machine's own order: 0x0102 goes out as 02 01 and six zero bytes.
void put64(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// On failure neither pos nor v is changed; on success pos stands just past the eight bytes.
bool get64(const Bytes& in, std::size_t& pos, uint64_t& v) {
    if (in.size() < pos + 8)
        return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t{in[pos + i]} << (8 * i);
    pos += 8;
    return true;
}
} // namespace

uint64_t checksum(const uint8_t* data, std::size_t size) {
    // FNV-1a: enough to tell a whole copy from one cut short or never filled in.
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// The old bytes must follow directly, and oldLength and checksum must already describe them. The
// fixed parts take 72 bytes, so a 20-byte path puts the old bytes at offset 92.
Bytes header(const Record& record) {
    Bytes out(kMagic, kMagic + sizeof kMagic);
    put64(out, record.target.size());
    out.insert(out.end(), record.target.begin(), record.target.end());
    put64(out, record.identity.volume);
    put64(out, record.identity.file);
    put64(out, record.identity.fileHigh);
    put64(out, record.identity.birth);
    put64(out, record.oldLength);
    put64(out, record.newLength);
    put64(out, record.checksum);
    return out;
}

// On false the record may be partly filled and oldOffset is not set, so neither may be used.
bool decode(const Bytes& raw, Record& record, std::size_t& oldOffset) {
    if (raw.size() < sizeof kMagic)
        return false;
    const bool first = std::memcmp(raw.data(), kMagicFirst, sizeof kMagic) == 0;
    if (!first && std::memcmp(raw.data(), kMagic, sizeof kMagic) != 0)
        return false;
    std::size_t pos = sizeof kMagic;
    uint64_t length = 0;
    // Compared with what is left rather than added to pos, so that a huge damaged length cannot
    // wrap round.
    if (!get64(raw, pos, length) || length > raw.size() - pos)
        return false;
    record.target.assign(reinterpret_cast<const char*>(raw.data() + pos),
                         static_cast<std::size_t>(length));
    pos += static_cast<std::size_t>(length);
    record.identity = {};
    record.firstForm = first;
    Identity& id = record.identity;
    // Read in the order header() writes; the first form goes from the file number straight to the
    // lengths, leaving the two fields between at 0.
    if (!get64(raw, pos, id.volume) || !get64(raw, pos, id.file) ||
        (!first && (!get64(raw, pos, id.fileHigh) || !get64(raw, pos, id.birth))) ||
        !get64(raw, pos, record.oldLength) || !get64(raw, pos, record.newLength) ||
        !get64(raw, pos, record.checksum))
        return false;
    // Must match exactly: a missing tail and extra bytes are both refused before the checksum is
    // worked out.
    if (raw.size() - pos != record.oldLength)
        return false;
    if (checksum(raw.data() + pos, raw.size() - pos) != record.checksum)
        return false;
    oldOffset = pos;
    return true;
}

Bytes runRecordHeader() {
    Bytes out(kRunMagic, kRunMagic + sizeof kRunMagic);
    out.resize(kEntryAlign, 0);
    return out;
}

Bytes temporaryEntry(const std::string& path) {
    Bytes out(kEntryMagic, kEntryMagic + sizeof kEntryMagic);
    out.push_back(kEntryLive);
    put64(out, path.size());
    out.insert(out.end(), path.begin(), path.end());
    // The checksum covers the length and the path, not the state, which may be rewritten.
    put64(out, checksum(out.data() + kEntryStateAt + 1, out.size() - kEntryStateAt - 1));
    // Rounded up to whole blocks: with its 25 fixed bytes a 39-byte path fills 64 exactly, a
    // 40-byte one takes 128.
    out.resize((out.size() + kEntryAlign - 1) / kEntryAlign * kEntryAlign, 0);
    return out;
}

// The list is emptied first, so a file without the magic gives no paths; removeLeftTemporaries
// does not look at the result and then removes that record.
bool decodeRunRecord(const Bytes& raw, std::vector<std::string>& paths) {
    paths.clear();
    if (raw.size() < sizeof kRunMagic || std::memcmp(raw.data(), kRunMagic, sizeof kRunMagic) != 0)
        return false;
    // Entries start at multiples of the alignment after the header's own block.
    for (std::size_t at = kEntryAlign; at < raw.size();) {
        std::size_t pos = at + sizeof kEntryMagic + 1;
        uint64_t length = 0, sum = 0;
        const bool whole =
            raw.size() >= pos &&
            std::memcmp(raw.data() + at, kEntryMagic, sizeof kEntryMagic) == 0 &&
            get64(raw, pos, length) && length <= kLongestPath && length <= raw.size() - pos && [&] {
                std::size_t end = pos + static_cast<std::size_t>(length);
                // get64 has moved end past the stored sum, so end - 8 is the path's end again and
                // the range is the one temporaryEntry summed.
                return get64(raw, end, sum) && sum == checksum(raw.data() + at + kEntryStateAt + 1,
                                                               end - 8 - (at + kEntryStateAt + 1));
            }();
        if (!whole) {
            // A torn entry's length cannot be trusted, so the search goes on one block at a time.
            at += kEntryAlign;
            continue;
        }
        std::string path(reinterpret_cast<const char*>(raw.data() + pos),
                         static_cast<std::size_t>(length));
        // Only a hidden name can be one of ours.
        const std::size_t base = path.find_last_of("/\\") + 1;
        if (raw[at + kEntryStateAt] == kEntryLive && base > 0 && path.size() > base + 1 &&
            path[base] == '.')
            paths.push_back(std::move(path));
        const std::size_t size = kEntryStateAt + 1 + 8 + static_cast<std::size_t>(length) + 8;
        at += (size + kEntryAlign - 1) / kEntryAlign * kEntryAlign;
    }
    return true;
}

bool isCutPicture(const Record& record, const Identity& now, uint64_t length) {
    const Identity& then = record.identity;
    const bool same =
        record.firstForm ? now.volume == then.volume && now.file == then.file : now == then;
    // Both ends count: for a write from 5000 to 3000 bytes, 3000 to 5000 fits, while 6000 means
    // something else changed the file.
    return same && length >= std::min(record.oldLength, record.newLength) &&
           length <= std::max(record.oldLength, record.newLength);
}

} // namespace jr::recovery
