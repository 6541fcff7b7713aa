// Reading a picture file whole, and writing new content over one without ever losing the old.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace jr {

// Raises EFOpenError, EReadError or EStreamError.
Bytes readWholeFile(const std::string& path);

// Replaces the file's content: a temporary file in the same folder renamed over it, or, where the
// folder takes no new file, a checked write in place. Raises EFCreateError before anything is
// changed when the file may not be written, EWriteError when a write falls short.
void writeFileSafely(const std::string& path, const Bytes& data);

} // namespace jr
