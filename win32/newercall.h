// Calls that only newer systems (or only Common Controls 6) have: looked up when first needed,
// so that the program still starts where they are missing.
#pragma once

#include <windows.h>

namespace jr::win {

// The function name of the loaded module, or null where the system lacks it.
template <typename F> F newerCall(const wchar_t* module, const char* name) {
    const HMODULE loaded = ::GetModuleHandleW(module);
    return loaded ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(loaded, name)))
                  : nullptr;
}

} // namespace jr::win
