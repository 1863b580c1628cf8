// Large pages for the heap. A catalogue of a big tree is hundreds of megabytes of small
// blocks, all fresh memory; on hosts where every 4 KiB page costs a fault of several
// microseconds, faulting them in takes a fifth of a run. glibc backs its heap with
// transparent large pages when GLIBC_TUNABLES asks it to, and reads that setting only when
// a program starts.
#pragma once

#include <optional>
#include <string>

// The GLIBC_TUNABLES value that keeps `current` (null when unset) and adds large heap
// pages; none when `current` already chooses about them, so that an operator's choice and
// a restart's own setting both stand.
std::optional<std::string> TunablesWithLargeHeapPages(const char* current);

// Starts the program again, with the same arguments, under TunablesWithLargeHeapPages.
// Returns when there is nothing to change, in a set-user-ID run (whose start drops the
// setting) or when the restart fails; the program then goes on as it is.
void RestartWithLargeHeapPages(char** argv);
