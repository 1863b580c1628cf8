#include "framework/heap.h"

void UseOneHeapForAllThreads() {
    // The process heap already serves every thread.
}
