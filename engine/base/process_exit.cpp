// The replaceable process-exit hook.
#include "base/process_exit.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<ProcessExitHook> exitHook{nullptr};
}

void EndProcess(int exitCode) {
    // Loading once keeps the tested hook and the called hook the same, even if another thread
    // exchanges it meanwhile.
    if (ProcessExitHook hook = exitHook.load()) hook(exitCode);
    std::exit(exitCode);
}

ProcessExitHook SetProcessExitHook(ProcessExitHook hook) {
    return exitHook.exchange(hook);
}
