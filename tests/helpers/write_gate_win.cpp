// The write gate's hook of MoveFileExW and its wait.
#include "write_gate_win.h"

#include "importhook.h"

#include <atomic>
#include <cstdio>

#include <windows.h>

namespace jrtest {

namespace {

using MoveFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
std::wstring gGate;
std::atomic<int> gRenamed{0};
// What the executable called before the gate: the system's, or a hook of another test's.
MoveFn gMove = nullptr;
constexpr DWORD kBoundMs = 180000;

int allowedNow() {
    int allowed = 0;
    if (FILE* f = ::_wfopen(gGate.c_str(), L"r")) {
        if (std::fscanf(f, "%d", &allowed) != 1)
            allowed = 0;
        std::fclose(f);
    }
    return allowed;
}

BOOL WINAPI heldMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        const DWORD start = ::GetTickCount();
        while (allowedNow() <= gRenamed) {
            if (::GetTickCount() - start > kBoundMs) {
                std::fprintf(stderr, "write gate: held for %lu s and never opened; let go\n",
                             kBoundMs / 1000);
                break;
            }
            ::Sleep(2);
        }
    }
    const BOOL moved = gMove(from, to, flags);
    if (moved && (flags & MOVEFILE_REPLACE_EXISTING))
        ++gRenamed;
    return moved;
}

} // namespace

void installWriteGate(const std::wstring& gateFile) {
    gGate = gateFile;
    gMove = reinterpret_cast<MoveFn>(
        chainImport("MoveFileExW", reinterpret_cast<void*>(heldMoveFileExW)));
}

int renamedSoFar() {
    return gRenamed;
}

void allowRenames(int total) {
    // Written in place: a rename over the file fails while the held rename reads it, and a
    // reader that meets it half written reads a smaller number and looks again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (FILE* f = ::_wfopen(gGate.c_str(), L"w")) {
            std::fprintf(f, "%d\n", total);
            std::fclose(f);
            return;
        }
        ::Sleep(5);
    }
    std::fprintf(stderr, "write gate: the gate file could not be written\n");
}

} // namespace jrtest
