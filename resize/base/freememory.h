// How much memory the process can still take without the system refusing it or killing it.
#pragma once

#include <cstddef>
#include <string>

namespace jr {

// The least of: the machine's available memory, the room left under the memory limits of the
// process's control groups (v1 or v2, every level up), and the room left under its address-space
// limit. SIZE_MAX when none of them can be told.
std::size_t availableMemory();

// Sets the C library's allocator up so that the work areas a picture freed stay for the next
// picture until the run ends, and threads share one pool: what one worker freed is there for
// the next picture, under any limit. Once per process; where the allocator needs nothing,
// nothing.
void tuneAllocator();
// Hands memory that freed buffers left in the allocator's pools, and the large buffers kept for
// reuse, back to the system.
void releaseFreeMemory();

namespace detail {
// Room left in one control group folder, from its limit, its usage and its reclaimable page
// cache; SIZE_MAX when the folder sets no limit or cannot be read.
std::size_t cgroupRoom(const std::string& folder);
} // namespace detail

} // namespace jr
