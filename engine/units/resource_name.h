// The check that keeps resource names given by scripts inside the resource tree.
#pragma once

#include <string>

// False, with a log line naming the use, for an absolute path (a leading separator or a drive) or a
// path with a ".." component; such names would reach files outside the resource tree.
bool IsResourceTreeName(const std::string& name, const char* use);
