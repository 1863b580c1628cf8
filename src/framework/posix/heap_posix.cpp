#include "framework/heap.h"

// Any C library header says whether it is glibc's.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void UseOneHeapForAllThreads() {
#ifdef __GLIBC__
    // glibc gives busy threads arenas of their own.
    mallopt(M_ARENA_MAX, 1);
#endif
}
