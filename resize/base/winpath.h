// UTF-8 inside the core, UTF-16 at the Windows API.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

namespace jr {

inline std::wstring widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string narrow(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

// The path in its extended form, "\\?\C:\..." or "\\?\UNC\server\share\...", with which
// Windows takes every name as it is: no trailing dot or space is stripped, so the name a list
// shows is the file that is opened, and no 260-character limit applies. Separators are made
// single and "." and ".." are resolved here, since the system does neither for such a path.
inline std::wstring extendedPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'/')
            c = L'\\';
    std::wstring prefix, rest;
    if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') {
        prefix = L"\\\\?\\UNC\\";
        rest = p.substr(2);
    } else if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') {
        prefix = L"\\\\?\\" + p.substr(0, 2) + L"\\";
        rest = p.substr(3);
    } else {
        // Relative: made full by the system, whose rules are the only ones that apply to it.
        wchar_t buffer[32768];
        const DWORD n = ::GetFullPathNameW(p.c_str(), 32768, buffer, nullptr);
        if (n == 0 || n >= 32768 || (n >= 2 && buffer[0] != L'\\' && buffer[1] != L':'))
            return p;
        return extendedPath(std::wstring(buffer, n));
    }
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(L'\\', start), rest.size());
        const std::wstring part = rest.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring out = prefix;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? L"\\" : L"") + parts[i];
    return out;
}

// The length of a full path's root: 3 for "C:\\...", up to and with the separator after the share
// for "\\\\server\\share\\..." (the whole path when nothing follows the share); 0 for no root.
inline std::size_t rootLength(const std::wstring& p) {
    if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\')
        return 3;
    if (p.size() >= 3 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'\\' && p[2] != L'?') {
        const std::size_t server = p.find(L'\\', 2);
        if (server == std::wstring::npos || server + 1 >= p.size() || p[server + 1] == L'\\')
            return 0;
        const std::size_t share = p.find(L'\\', server + 1);
        return share == std::wstring::npos ? p.size() : share + 1;
    }
    return 0;
}

} // namespace jr
