// Runs an outside program that a benchmark measures as its reference, without a shell in between.
#pragma once

#include <string>
#include <vector>

// Starts arguments[0] (looked up on PATH when it has no slash) with the given arguments and waits for
// it; its exit code, or -1 when it could not be started or did not exit normally.
int BenchRunProgram(const std::vector<std::string>& arguments);
