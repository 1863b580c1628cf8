// How many processors the process may run on, for the default number of worker threads.
#pragma once

// The processors the process may run on: those of its affinity mask, fewer when a CPU quota
// (on Linux a cgroup's cpu.max, as in a container) allows less time than that; at least 1.
unsigned UsableProcessorCount();
