// Reading a picture file whole, and writing new content over one without ever losing the old.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace jr {

// Raises EFOpenError, EReadError or EStreamError.
Bytes readWholeFile(const std::string& path);

// Replaces the file's content: a temporary file in the same folder renamed over it, or, where
// none can be made or renamed over it, a write in place that puts the old bytes back when it
// fails. Raises EFCreateError before anything is changed when the file may not be written,
// EWriteError when a write or flush fails; either way the file keeps its old content.
void writeFileSafely(const std::string& path, const Bytes& data);

// Which file a path names, following links: the same two numbers for a link and its target and
// for two hard links. False when the path names nothing.
bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file);

} // namespace jr
