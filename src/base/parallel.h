// BASE_RunParallel: runs the tasks of one long job on every core the process
// may use. The calling thread works too and returns only when every task has
// finished. Tasks are handed out in index order, one at a time, to whichever
// thread is free; `worker` (0 .. workers - 1, 0 being the calling thread)
// tells a task which thread's scratch it may use, so that tasks on one
// thread share it without locks. Where no further thread can be started the
// threads that could be started (at least the calling one) run every task.
// An exception thrown by a task stops the handing out of further tasks and
// is thrown again on the calling thread once every thread has stopped. The
// helper threads are kept between calls (a run in progress elsewhere, or one
// started from inside a task, gets threads of its own). Any thread but the
// audio thread (it starts threads).
#pragma once

#include <functional>

// The cores this process may run on (as nproc counts them), at least 1.
int BASE_NumCores();

// Threads BASE_RunParallel(tasks, ...) uses: min(tasks, maxWorkers), where
// maxWorkers <= 0 means BASE_NumCores(); at least 1.
int BASE_ParallelWorkers(int tasks, int maxWorkers = 0);

void BASE_RunParallel(int tasks, const std::function<void(int task, int worker)>& run, int maxWorkers = 0);
