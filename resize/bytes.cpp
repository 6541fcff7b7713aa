// Large buffers mapped apart from the heap and aligned for huge pages.
#include "bytes.h"

#include <cstdint>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace jr::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;
} // namespace

// Large buffers are mapped apart from the heap, aligned for huge pages, so that they neither
// fragment the heap that libjpeg's work areas come from nor cost a fault per small page.
// JR_PLAIN_LARGE_BUFFERS (the CMake option of that name) sends every buffer through operator
// new, where the address sanitizer can see an overrun.
#ifdef JR_PLAIN_LARGE_BUFFERS
constexpr bool kPlain = true;
#else
constexpr bool kPlain = false;
#endif

void* allocateLarge(std::size_t bytes) {
    if (kPlain || bytes < kLargeBuffer)
        return ::operator new(bytes);
#ifdef _WIN32
    void* p = ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!p)
        throw std::bad_alloc();
    return p;
#else
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto* base = static_cast<char*>(raw);
    const auto addr = reinterpret_cast<std::uintptr_t>(base);
    const std::size_t lead = (kHugePage - (addr & (kHugePage - 1))) & (kHugePage - 1);
    if (lead)
        ::munmap(base, lead);
    if (kHugePage - lead)
        ::munmap(base + lead + rounded, kHugePage - lead);
    void* p = base + lead;
#ifdef MADV_HUGEPAGE
    ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
#endif
}

void freeLarge(void* p, std::size_t bytes) noexcept {
    if (kPlain || bytes < kLargeBuffer) {
        ::operator delete(p);
        return;
    }
#ifdef _WIN32
    ::VirtualFree(p, 0, MEM_RELEASE);
#else
    ::munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
#endif
}

} // namespace jr::detail
