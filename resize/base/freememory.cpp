// Free memory as the process sees it: /proc/meminfo, control group limits, RLIMIT_AS.
#include "base/freememory.h"

#include "base/bytes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <malloc.h>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace jr {

namespace {

constexpr std::size_t kUnknown = SIZE_MAX;

// The first number in a file, or nothing ("max" in cgroup v2 means no limit).
bool readNumber(const std::string& file, std::size_t& value) {
    std::ifstream in(file);
    unsigned long long v = 0;
    if (!(in >> v))
        return false;
    value = static_cast<std::size_t>(v);
    return true;
}

// The value of "key" in a file of "key value" lines (memory.stat, meminfo).
bool readKey(const std::string& file, const std::string& key, std::size_t& value) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        unsigned long long v = 0;
        if (fields >> name >> v && (name == key || name == key + ":")) {
            value = static_cast<std::size_t>(v);
            return true;
        }
    }
    return false;
}

std::size_t meminfoAvailable() {
    std::size_t kb = 0;
    if (!readKey("/proc/meminfo", "MemAvailable", kb))
        return kUnknown;
    return kb * 1024;
}

// Each level from the process's own group up to the root of its hierarchy.
std::size_t cgroupsRoom() {
    std::size_t room = kUnknown;
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // "hierarchy-id:controllers:path"; v1 names "memory", v2 has an empty controller list.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string mount;
        if (controllers.empty()) {
            mount = access("/sys/fs/cgroup/cgroup.controllers", F_OK) == 0
                        ? "/sys/fs/cgroup"
                        : "/sys/fs/cgroup/unified";
        } else {
            std::istringstream list(controllers);
            std::string c;
            bool memory = false;
            while (std::getline(list, c, ','))
                memory = memory || c == "memory";
            if (!memory)
                continue;
            mount = "/sys/fs/cgroup/memory";
        }
        for (;;) {
            room = std::min(room, detail::cgroupRoom(mount + path));
            if (path.empty() || path == "/")
                break;
            path = path.substr(0, path.find_last_of('/'));
        }
    }
    return room;
}

std::size_t addressSpaceRoom() {
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return kUnknown;
    std::size_t pages = 0;
    if (!readNumber("/proc/self/statm", pages))
        return kUnknown;
    const std::size_t used = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return lim.rlim_cur > used ? lim.rlim_cur - used : 0;
}

} // namespace

namespace detail {

std::size_t cgroupRoom(const std::string& folder) {
    // v2 names the files memory.max and memory.current, v1 memory.limit_in_bytes and
    // memory.usage_in_bytes; v1 writes "no limit" as a huge page-rounded number, v2 as "max".
    std::size_t limit = 0, usage = 0, reclaimable = 0;
    const bool v2 = readNumber(folder + "/memory.max", limit);
    if (!v2 && !readNumber(folder + "/memory.limit_in_bytes", limit))
        return kUnknown;
    if (limit >= (std::size_t{1} << 60))
        return kUnknown;
    if (!readNumber(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"), usage))
        return kUnknown;
    readKey(folder + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file", reclaimable);
    usage = usage > reclaimable ? usage - reclaimable : 0;
    return limit > usage ? limit - usage : 0;
}

} // namespace detail

std::size_t availableMemory() {
    return std::min({meminfoAvailable(), cgroupsRoom(), addressSpaceRoom()});
}

void tuneAllocator() {
    static std::once_flag once;
    std::call_once(once, [] {
        // libjpeg's work areas (a progressive picture's coefficients, tens of megabytes) come
        // from the heap, up to the largest threshold there is, and stay there for the next
        // picture instead of being mapped and faulted in afresh for each: the heap is not cut
        // back when they are freed, but when the run ends (releaseFreeMemory). The budget
        // counts what the heap keeps, since the system counts it as taken.
        ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024 * static_cast<int>(sizeof(long)));
        ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
        // Every arena keeps what its threads freed, and reserves 64 MB of address space: one
        // for all, which the workers share with the few allocations they make.
        ::mallopt(M_ARENA_MAX, 1);
    });
}

void releaseFreeMemory() {
    detail::releaseSpareBuffers();
    ::malloc_trim(0);
}

} // namespace jr
