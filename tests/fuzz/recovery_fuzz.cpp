// The start-up's reader of a recovery copy: any bytes a copy file may hold after a kill, a
// damaged disk or another program. A copy read as whole must say where its old bytes are
// within it, and read back the same from the header made of its record.
#include "files/recovery.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const jr::Bytes raw(data, data + size);
    jr::recovery::Record record;
    std::size_t offset = 0;
    if (!jr::recovery::decode(raw, record, offset))
        return 0;
    if (offset > raw.size())
        __builtin_trap();
    if (!record.firstForm) {
        jr::Bytes again = jr::recovery::header(record);
        again.insert(again.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset), raw.end());
        jr::recovery::Record back;
        std::size_t backOffset = 0;
        if (!jr::recovery::decode(again, back, backOffset) || back.target != record.target ||
            !(back.identity == record.identity) || back.oldLength != record.oldLength ||
            back.newLength != record.newLength || back.checksum != record.checksum)
            __builtin_trap();
    }
    return 0;
}
