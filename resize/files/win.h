// What the Windows file layer's parts share: an owned handle, whole reads and writes, paths,
// file identities, and the copy kept while a picture is overwritten in place.
#pragma once

#include "base/bytes.h"
#include "files/recovery.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

namespace jr::win {

class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    void reset(HANDLE h) {
        if (valid())
            ::CloseHandle(h_);
        h_ = h;
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Closes and reports whether the close succeeded.
    bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || ::CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

// Writes every byte at the file pointer; false on a failed write.
bool writeAll(HANDLE h, const uint8_t* data, std::size_t size);
// Reads up to size bytes at the file pointer, until the end of the file or an error; returns
// how many were read.
std::size_t readAll(HANDLE h, uint8_t* data, std::size_t size);
// The whole content of an open file, from its start; raises EStreamError or EReadError.
Bytes readContent(HANDLE h, std::size_t size);
bool seek(HANDLE h, std::size_t offset);

std::wstring folderOf(const std::wstring& file);
std::wstring baseName(const std::wstring& file);

// The identity of an open file.
bool identityOfHandle(HANDLE h, recovery::Identity& id);

// A copy of the old bytes and the picture's path in the user's own folder, flushed to disk
// before the first byte of the picture changes, and held open without sharing while the write
// goes on, so that another instance's start-up leaves it alone. Raises EPictureError when none
// can be made. Left for the next start-up unless discarded once the picture is whole again.
class RecoveryCopy {
  public:
    RecoveryCopy(const std::string& path, const std::wstring& target, HANDLE picture,
                 const Bytes& old, std::size_t newLength);
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;
    void discard();

  private:
    std::wstring name_;
    Handle h_;
};

} // namespace jr::win
