// The write gate as a library that start_gated.exe loads into the real program: it installs the
// gate named by JR_WRITE_GATE into the program's own imports as soon as it is loaded.
#include "write_gate_win.h"

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD why, LPVOID) {
    if (why != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t gate[MAX_PATH] = L"";
    const DWORD n = ::GetEnvironmentVariableW(L"JR_WRITE_GATE", gate, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        jrtest::installWriteGate(gate);
    return TRUE;
}
