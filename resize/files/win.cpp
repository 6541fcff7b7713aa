// The Windows file layer's shared parts.
#include "files/win.h"

#include "base/errors.h"
#include "base/messages.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace jr::win {

namespace {
// WriteFile and ReadFile take a 32-bit count, so larger sizes go in pieces of 1 GiB: 2.5 GiB takes
// at least three calls.
constexpr DWORD kChunk = DWORD{1} << 30;
} // namespace

// Starts wherever the file pointer stands and leaves it after the last byte written, so a caller
// writing from the start must seek there first.
bool writeAll(HANDLE h, const uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, kChunk));
        DWORD wrote = 0;
        if (!::WriteFile(h, data + done, want, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

std::size_t readAll(HANDLE h, uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, kChunk));
        DWORD got = 0;
        // At the end of a file ReadFile succeeds with 0 bytes, so that has to end the loop as well
        // as a failure.
        if (!::ReadFile(h, data + done, want, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return done;
}

// Does not seek: the handle must already stand at the start. size comes from the caller; a file
// that has become shorter raises EReadError, and bytes beyond size are not read.
Bytes readContent(HANDLE h, std::size_t size) {
    Bytes data;
    try {
        data.resize(size);
    } catch (const std::exception&) {
        throw EStreamOutOfMemory();
    }
    if (readAll(h, data.data(), data.size()) < data.size())
        throw EReadError(messages::kStreamReadError);
    return data;
}

bool seek(HANDLE h, std::size_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // Counted from the beginning of the file, so the pointer's earlier place has no effect.
    return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

std::wstring folderOf(const std::wstring& file) {
    // Either separator counts, and the last one decides: "C:\pics/a.jpg" gives "C:\pics".
    const auto slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : file.substr(0, slash);
}

std::wstring baseName(const std::wstring& file) {
    const auto slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? file : file.substr(slash + 1);
}

// The identity of an open file: the 128-bit file id where the file system gives one (on NTFS its
// sequence number tells a reused file number from the file that had it), else the 64-bit index.
bool identityOfHandle(HANDLE h, recovery::Identity& id) {
    id = {};
    FILE_ID_INFO full;
    if (::GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
        uint64_t low = 0, high = 0;
        // The two copies below take 8 bytes each and must cover the whole id.
        static_assert(sizeof full.FileId.Identifier == 16);
        std::memcpy(&low, full.FileId.Identifier, 8);
        std::memcpy(&high, full.FileId.Identifier + 8, 8);
        id.volume = full.VolumeSerialNumber;
        id.file = low;
        id.fileHigh = high;
        return true;
    }
    // Here fileHigh stays 0 and the volume number has 32 bits instead of 64, so an identity taken
    // this way need not equal one taken above for the same file.
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

} // namespace jr::win
