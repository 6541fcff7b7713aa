// Leaves what a run killed halfway through writing NEW over PICTURE in place leaves behind: the
// copy of the picture's old bytes in the user's folder, as the file layer writes it, and the
// first half of NEW over the picture. The end-to-end tests start each program over it.
//   leave_cut PICTURE NEW
#include "files/fileio.h"
#include "files/recovery.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path copyFolder() {
#ifdef _WIN32
    const char* base = std::getenv("LOCALAPPDATA");
    return base ? fs::path(base) / "jpgresize" : fs::path();
#else
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return fs::path(cache) / "jpgresize";
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) / ".cache" / "jpgresize" : fs::path();
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    try {
        const jr::Bytes old = jr::readWholeFile(argv[1]), fresh = jr::readWholeFile(argv[2]);
        jr::recovery::Record record;
        record.target = argv[1];
        if (!jr::recovery::identityOf(record.target, record.identity) || copyFolder().empty())
            return 1;
        record.oldLength = old.size();
        record.newLength = fresh.size();
        record.checksum = jr::recovery::checksum(old.data(), old.size());
        const jr::Bytes head = jr::recovery::header(record);
        fs::create_directories(copyFolder());
        std::ofstream copy(copyFolder() / ("1-0" + std::string(jr::recovery::kSuffix)),
                           std::ios::binary);
        copy.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        copy.write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
        // Over the same file, not a new one: the picture keeps its identity.
        std::fstream picture(argv[1], std::ios::binary | std::ios::in | std::ios::out);
        const std::size_t half = std::min(old.size(), fresh.size()) / 2;
        picture.write(reinterpret_cast<const char*>(fresh.data()), std::streamsize(half));
        if (!copy || !picture)
            return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("ok");
    return 0;
}
