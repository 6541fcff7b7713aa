// Byte buffers for whole picture files: large ones on huge pages, none zero-filled before use.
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

// Faulting in a large file copy page by page costs as much as reading it; huge pages avoid that.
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
