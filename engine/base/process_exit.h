// The one way the engine ends the process on a fatal set-up failure, replaceable by tests.
#pragma once

using ProcessExitHook = void (*)(int exitCode);

// Ends the process with the code through the installed hook (std::exit by default). A hook that
// returns is followed by std::exit, so callers may rely on this never returning.
[[noreturn]] void EndProcess(int exitCode);

// Installs a hook (nullptr restores std::exit); returns the previous one. Tests install a hook that
// throws, to observe the exit without ending the test process.
ProcessExitHook SetProcessExitHook(ProcessExitHook hook);
