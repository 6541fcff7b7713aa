// Points this program's own imports of system functions at replacements, so that a test can see
// or fail the calls the program makes: the system's functions are left as they are.
#pragma once

#include <map>
#include <string>

#include <windows.h>

namespace jrtest {

// Replaces every import of the named functions in the executable; for each one replaced, tells
// `replaced` its name and what it called before. Returns how many were found.
template <class Replaced>
int replaceImports(const std::map<std::string, void*>& hooks, Replaced replaced) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int found = 0;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name; ++imp) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const auto it = hooks.find(reinterpret_cast<const char*>(byName->Name));
            if (it == hooks.end())
                continue;
            replaced(it->first, reinterpret_cast<void*>(slots->u1.Function));
            DWORD old = 0;
            ::VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(it->second);
            ::VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            ++found;
        }
    }
    return found;
}

// Replaces every import of the named functions in the executable; returns how many were found.
inline int hookImports(const std::map<std::string, void*>& hooks) {
    return replaceImports(hooks, [](const std::string&, void*) {});
}

// Replaces the executable's import of one function and returns what it called before, so that
// the replacement can pass calls on to a hook made earlier; null when it is not imported.
inline void* chainImport(const char* name, void* replacement) {
    void* before = nullptr;
    replaceImports({{name, replacement}}, [&](const std::string&, void* was) { before = was; });
    return before;
}

// A path as the hooks compare it: without the "\\?\" prefix, in lower case, with "\"
// separators.
inline std::wstring normalised(const wchar_t* path) {
    std::wstring p = path ? path : L"";
    if (p.rfind(L"\\\\?\\", 0) == 0)
        p = p.substr(4);
    for (wchar_t& c : p)
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(::towlower(c));
    return p;
}

} // namespace jrtest
