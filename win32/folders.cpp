// Folders as the system lists, names and compares them.
#include "folders.h"

#include "application.h"
#include "base/errors.h"
#include "base/winpath.h"

#include <algorithm>
#include <cwctype>

namespace jr::win {

int compareIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) -
           CSTR_EQUAL;
}

// Whether name starts with prefix, letter case ignored as the system compares names.
bool startsIgnoringCase(const wchar_t* name, std::size_t length, std::u16string_view prefix) {
    return length >= prefix.size() &&
           ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name,
                            static_cast<int>(prefix.size()), wide(prefix.data()),
                            static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

namespace {

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

} // namespace

void readFolder(const std::wstring& folder, bool withFiles, std::vector<std::wstring>& folders,
                std::vector<std::wstring>& files) {
    // Every entry, by its long name: the chooser matches the names itself, where the system's
    // pattern would match a short alias too.
    WIN32_FIND_DATAW data;
    HANDLE find =
        ::FindFirstFileExW(extendedPath(joinPath(folder, L"*")).c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    folders.clear();
    files.clear();
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES)
            return;
        throw EInOutError(static_cast<int>(err));
    }
    do {
        const wchar_t* name = data.cFileName;
        if ((name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.emplace_back(name);
        else if (withFiles)
            files.emplace_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

std::wstring fullPath(const std::wstring& path) {
    wchar_t buffer[32768];
    const DWORD n = ::GetFullPathNameW(path.c_str(), 32768, buffer, nullptr);
    std::wstring out = n > 0 && n < 32768 ? std::wstring(buffer, n) : path;
    // "C:\" at a root, no trailing separator below it.
    while (out.size() > 3 && out.back() == L'\\')
        out.pop_back();
    // The drive letter as the system gives it at start-up, whatever the letter was asked as.
    if (out.size() >= 2 && out[1] == L':')
        out[0] = static_cast<wchar_t>(::towupper(out[0]));
    return out;
}

// Folders as the system names them: "\\" between parts, compared with letter case ignored.
namespace {

class WindowsFolders : public uimodel::FolderSystem<std::wstring> {
  public:
    void read(const std::wstring& folder, bool withFiles, std::vector<std::wstring>& folders,
              std::vector<std::wstring>& files) const override {
        readFolder(folder, withFiles, folders, files);
    }
    std::wstring normalized(const std::wstring& folder) const override {
        return folder.empty() ? folder : fullPath(folder);
    }
    // A drive's root keeps its separator; a network share's root is the share's name alone.
    std::wstring volumeRoot(const std::wstring& folder, const std::wstring&) const override {
        std::wstring root = folder.substr(0, std::max<std::size_t>(rootLength(folder), 1));
        if (root.size() > 3 && root.back() == L'\\')
            root.pop_back();
        return root;
    }
    bool sameFolder(const std::wstring& a, const std::wstring& b) const override {
        return _wcsicmp(a.c_str(), b.c_str()) == 0;
    }
    bool contains(const std::wstring& root, const std::wstring& folder) const override {
        if (folder.size() < root.size() || _wcsnicmp(folder.c_str(), root.c_str(), root.size()))
            return false;
        return folder.size() == root.size() || root.back() == L'\\' || folder[root.size()] == L'\\';
    }
    // The current folder the system keeps for a bare drive, normally its root.
    std::wstring volumeEntry(const std::wstring& root) const override {
        return root.size() >= 2 && root[1] == L':' ? fullPath(root.substr(0, 2)) : root;
    }
    wchar_t separator() const override { return L'\\'; }
    bool cannotRead(const std::exception_ptr& error) const override { return isInOutError(error); }
    uimodel::NameComparison collation(const std::vector<std::wstring>& names) const override {
        return [&names](std::size_t a, std::size_t b) {
            return compareIgnoringCase(names[a], names[b]);
        };
    }
    bool startsWith(const std::wstring& name, std::u16string_view prefix) const override {
        return startsIgnoringCase(name.c_str(), name.size(), prefix);
    }
};

} // namespace

const uimodel::FolderSystem<std::wstring>& windowsFolders() {
    static const WindowsFolders folders;
    return folders;
}

} // namespace jr::win
