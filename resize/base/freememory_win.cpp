// Free memory as a Windows process sees it: physical memory available and address space left.
#include "base/freememory.h"

#include "base/bytes.h"

#include <algorithm>

#include <windows.h>

namespace jr {

std::size_t availableMemory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return SIZE_MAX;
    return static_cast<std::size_t>(std::min(status.ullAvailPhys, status.ullAvailVirtual));
}

// The Windows heap hands blocks of more than half a megabyte straight back to the system on free,
// and the large buffers are VirtualAlloc's own: nothing to tune.
void tuneAllocator() {}

void releaseFreeMemory() {
    detail::releaseSpareBuffers();
    ::HeapCompact(::GetProcessHeap(), 0);
}

} // namespace jr
