// What every thread the engine starts does first.
#pragma once

// A new thread inherits its creator's processor mask, and the launcher's -s pins the main thread to
// one processor; worker threads take the whole process's mask instead, so only the main thread is
// pinned.
void TakeProcessAffinity();
