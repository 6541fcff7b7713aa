// Reading pictures on Windows: whole, their start alone, and their stamp, through the extended
// path form.
#include "files/fileio.h"

#include "base/errors.h"
#include "base/messages.h"
#include "base/winpath.h"
#include "files/win.h"

#include <algorithm>
#include <exception>

namespace jr {

using win::Handle;

namespace {
FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp s;
    s.volume = info.dwVolumeSerialNumber;
    // Each half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    s.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    s.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    s.modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                      info.ftLastWriteTime.dwLowDateTime);
    return s;
}
} // namespace

Bytes readWholeFile(const std::string& path, FileStamp* stamp) {
    const std::wstring wide = extendedPath(widen(path));
    // Sharing for reading only keeps writers out while the handle is open, so the stamp and the
    // content belong to the same state. If another program already has the file open for writing,
    // the open fails and EFOpenError is raised.
    Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        throw EFOpenError(cannotOpenMessage(path, static_cast<int>(::GetLastError())));
    // A pipe or a device is refused, never waited on.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK)
        throw EPictureError(messages::notARegularFile(path));
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.get(), &info))
        throw EFOpenError(cannotOpenMessage(path, static_cast<int>(::GetLastError())));
    const FileStamp read = stampOf(info);
    // The handle is newly opened, so its file pointer is at 0, where readContent begins to read.
    Bytes data = win::readContent(h.get(), static_cast<std::size_t>(read.size));
    if (stamp)
        *stamp = read;
    return data;
}

bool readFileStart(const std::string& path, std::size_t limit, Bytes& start, uint64_t& size) {
    // Sharing everything lets the header be read while another program is writing, renaming or
    // deleting the file, and does not hinder that program.
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length;
    // The order matters: the type and the length are asked only of a valid handle, and length is
    // set only once the last call succeeds.
    if (!h.valid() || ::GetFileType(h.get()) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(h.get(), &length))
        return false;
    size = static_cast<uint64_t>(length.QuadPart);
    try {
        start.resize(static_cast<std::size_t>(std::min<uint64_t>(size, limit)));
    } catch (const std::exception&) {
        return false;
    }
    // The second resize drops what was not filled, so start holds only bytes read from the file.
    start.resize(win::readAll(h.get(), start.data(), start.size()));
    return true;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    // Access 0 asks for the file's attributes alone, not its content. FILE_FLAG_BACKUP_SEMANTICS
    // is what lets CreateFileW open a folder, so a folder's path gets a stamp too.
    Handle h(::CreateFileW(extendedPath(widen(path)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info))
        return false;
    stamp = stampOf(info);
    return true;
}

} // namespace jr
