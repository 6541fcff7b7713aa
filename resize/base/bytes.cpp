// Large buffers mapped apart from the heap (aligned for huge pages on Linux).
#include "base/bytes.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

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

// Large buffers are mapped apart from the heap so that they do not fragment the heap that
// libjpeg's work areas come from. On Linux they are also aligned to 2 MB and marked for
// transparent huge pages, so they do not cost a fault per small page; Windows maps them as they
// are, since its large pages need a privilege a user does not have.
// JR_PLAIN_LARGE_BUFFERS (the CMake option of that name) sends every buffer through operator
// new, where the address sanitizer can see an overrun.
#ifdef JR_PLAIN_LARGE_BUFFERS
constexpr bool kPlain = true;
#else
constexpr bool kPlain = false;
#endif

namespace {

// A new mapping costs a page fault for every page when it is first written, which under some
// systems costs as much as reading the page from the file: a picture's buffers would pay it
// anew for every picture. So the last few large buffers freed are kept, mapped, for the next
// picture, which takes one of them when it is at least as large and not much larger.
constexpr std::size_t kSpareCount = 8;
constexpr std::size_t kSpareBytes = std::size_t{256} << 20;

struct Block {
    void* p;
    std::size_t mapped;
};

std::mutex gMutex;
std::vector<Block> gSpares;    // freed, kept mapped
std::vector<Block> gHandedOut; // in use, with the size that was mapped for each
std::size_t gSpareBytes = 0;

void* map(std::size_t bytes) {
#ifdef _WIN32
    return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#else
    void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<char*>(raw);
    const auto addr = reinterpret_cast<std::uintptr_t>(base);
    const std::size_t lead = (kHugePage - (addr & (kHugePage - 1))) & (kHugePage - 1);
    if (lead)
        ::munmap(base, lead);
    if (kHugePage - lead)
        ::munmap(base + lead + bytes, kHugePage - lead);
    void* p = base + lead;
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
#endif
}

void unmap(void* p, std::size_t bytes) noexcept {
#ifdef _WIN32
    (void)bytes;
    ::VirtualFree(p, 0, MEM_RELEASE);
#else
    ::munmap(p, bytes);
#endif
}

// Unmaps every spare buffer; the lock is held.
void dropSpares() noexcept {
    for (const Block& b : gSpares)
        unmap(b.p, b.mapped);
    gSpares.clear();
    gSpareBytes = 0;
}

} // namespace

void* allocateLarge(std::size_t bytes) {
    if (kPlain || bytes < kLargeBuffer)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    std::lock_guard<std::mutex> lock(gMutex);
    gHandedOut.reserve(gHandedOut.size() + 1);
    // The smallest spare that is large enough and at most half as large again.
    auto best = gSpares.end();
    for (auto it = gSpares.begin(); it != gSpares.end(); ++it)
        if (it->mapped >= rounded && it->mapped <= rounded + rounded / 2 &&
            (best == gSpares.end() || it->mapped < best->mapped))
            best = it;
    if (best != gSpares.end()) {
        const Block b = *best;
        gSpares.erase(best);
        gSpareBytes -= b.mapped;
        gHandedOut.push_back(b);
        return b.p;
    }
    void* p = map(rounded);
    if (!p && !gSpares.empty()) {
        // The spares may be what stands in the way under a memory limit.
        dropSpares();
        p = map(rounded);
    }
    if (!p)
        throw std::bad_alloc();
    gHandedOut.push_back({p, rounded});
    return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept {
    if (kPlain || bytes < kLargeBuffer) {
        ::operator delete(p);
        return;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gHandedOut.begin();
    while (it != gHandedOut.end() && it->p != p)
        ++it;
    if (it == gHandedOut.end())
        return; // not ours: nothing to do safely
    const Block b = *it;
    gHandedOut.erase(it);
    if (gSpares.size() < kSpareCount && gSpareBytes + b.mapped <= kSpareBytes) {
        try {
            gSpares.push_back(b);
            gSpareBytes += b.mapped;
            return;
        } catch (...) {
        }
    }
    unmap(b.p, b.mapped);
}

std::size_t spareBufferBytes() noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSpareBytes;
}

void releaseSpareBuffers() noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    dropSpares();
}

} // namespace jr::detail
