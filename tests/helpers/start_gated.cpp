// Starts a program with the write gate in it, as the end-to-end tests hold a run of the real,
// unchanged program: the program is made suspended, the gate's library is loaded into it by a
// thread of its own, and then it runs. Waits for it and ends with its exit code.
//   start_gated.exe GATE.DLL PROGRAM.EXE   (the gate file in JR_WRITE_GATE)
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: start_gated.exe GATE.DLL PROGRAM.EXE\n");
        return 2;
    }
    const std::wstring library = argv[1];
    std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(argv[2], command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                          nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "start_gated: cannot start the program: error %lu\n",
                     ::GetLastError());
        return 2;
    }
    const SIZE_T bytes = (library.size() + 1) * sizeof(wchar_t);
    void* name = ::VirtualAllocEx(process.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    auto* load = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    HANDLE loader = nullptr;
    if (name && ::WriteProcessMemory(process.hProcess, name, library.c_str(), bytes, nullptr))
        loader = ::CreateRemoteThread(process.hProcess, nullptr, 0, load, name, 0, nullptr);
    DWORD loaded = 0;
    if (!loader || ::WaitForSingleObject(loader, 30000) != WAIT_OBJECT_0 ||
        !::GetExitCodeThread(loader, &loaded) || loaded == 0) {
        std::fprintf(stderr, "start_gated: the gate was not loaded into the program\n");
        ::TerminateProcess(process.hProcess, 3);
        return 3;
    }
    ::CloseHandle(loader);
    ::ResumeThread(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
