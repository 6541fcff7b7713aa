// The start-up's reader of a run's record of temporary files: any bytes such a record may hold
// after a kill, a power cut, a damaged disk or another program. Every path it reads is a hidden
// name, and the entries made of those paths read back as the same paths, in the same order.
#include "files/recovery.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const jr::Bytes raw(data, data + size);
    std::vector<std::string> paths;
    if (!jr::recovery::decodeRunRecord(raw, paths)) {
        if (!paths.empty())
            __builtin_trap();
        return 0;
    }
    jr::Bytes again = jr::recovery::runRecordHeader();
    for (const std::string& path : paths) {
        const std::size_t base = path.find_last_of("/\\");
        if (base == std::string::npos || base + 2 > path.size() || path[base + 1] != '.')
            __builtin_trap();
        const jr::Bytes entry = jr::recovery::temporaryEntry(path);
        if (entry.size() % jr::recovery::kEntryAlign != 0)
            __builtin_trap();
        again.insert(again.end(), entry.begin(), entry.end());
    }
    std::vector<std::string> back;
    if (!jr::recovery::decodeRunRecord(again, back) || back != paths)
        __builtin_trap();
    return 0;
}
