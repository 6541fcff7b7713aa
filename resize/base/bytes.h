// Byte buffers for a picture's large memory (the file's copy, the new bitmap, the new file's
// data): large ones mapped apart from the heap (on Linux aligned for huge pages) and kept for the
// next picture, none zero-filled before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace jr {

namespace detail {
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;
// Unmaps the large buffers kept for reuse.
void releaseSpareBuffers() noexcept;
// What the buffers kept for reuse hold now.
std::size_t spareBufferBytes() noexcept;
} // namespace detail

// Faulting in a large buffer page by page costs as much as reading a file into it; huge pages on
// Linux and buffers kept mapped for the next picture avoid that.
template <class T> struct FileBufferAllocator {
    using value_type = T;
    FileBufferAllocator() = default;
    template <class U> FileBufferAllocator(const FileBufferAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(detail::allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { detail::freeLarge(p, n * sizeof(T)); }
    // Default-initialise on resize: the bytes are read into at once.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U> bool operator==(const FileBufferAllocator<U>&) const noexcept {
        return true;
    }
};

using Bytes = std::vector<uint8_t, FileBufferAllocator<uint8_t>>;

} // namespace jr
