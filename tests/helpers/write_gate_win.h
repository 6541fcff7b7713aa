// The write gate on Windows: holds a run's pictures before each is put in place, until a test
// lets it go. The program's own import of MoveFileExW is pointed at a wrapper that waits while
// the gate lets no more pictures be put in place than have been; the system's function is left
// as it is. Installed into a test's own process, or into the real program by start_gated.exe.
#pragma once

#include <string>

namespace jrtest {

// Holds this executable's renames over an existing file (the write-back's replacement) at the
// gate in the file gateFile, which holds how many may be made in the process; none while the
// file is missing or unreadable. A rename held past a bound of minutes goes on and says so on
// the standard error, so that a test that forgot its gate ends instead of hanging.
void installWriteGate(const std::wstring& gateFile);

// How many pictures have been put in place since the gate was installed.
int renamedSoFar();

// Lets that many pictures be put in place, counted from the installation: the gate file's
// new content.
void allowRenames(int total);

} // namespace jrtest
