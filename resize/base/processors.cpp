// The processors the process may run on, from its affinity.
#include "base/processors.h"

#include <algorithm>
#include <bitset>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace jr {

unsigned usableProcessors() {
    unsigned count = 0;
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
        count = static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        count = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // A machine of more processors than the mask can say is told by the library's count.
    if (count == 0)
        count = std::thread::hardware_concurrency();
    return std::max(count, 1u);
}

} // namespace jr
