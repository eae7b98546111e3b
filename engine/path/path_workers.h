// Runs a fixed set of independent tasks of a path-map rebuild on a few worker threads.
#pragma once

#include <cstddef>
#include <functional>

// Each task writes only its own data, so the results do not depend on the number of workers or on
// which worker runs which task. All workers are joined before the call returns; an exception thrown by
// a task is rethrown here after the join.
void run_path_tasks(unsigned workerCount, size_t taskCount, const std::function<void(size_t task)>& task);
