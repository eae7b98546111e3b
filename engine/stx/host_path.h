// Turns the engine's Windows-style paths into paths of the host file system.
#pragma once

#include <string>

namespace stx {

// Accepts '\' and '/' as separators. A component that does not exist with its exact spelling is
// looked up without regard to ASCII letter case, as Windows would; components that match nothing are
// kept as written, so the result also names files that are about to be created. Every access of the
// library to the file system goes through here.
std::string host_path(const std::string& enginePath);

// ASCII-only case folding: bytes 0x80-0xFF compare as themselves, as Windows does for file names in
// the C locale.
bool equals_ignoring_case(const std::string& a, const std::string& b);

} // namespace stx
