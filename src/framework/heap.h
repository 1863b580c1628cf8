// How the process's allocator is set up.
#pragma once

// Makes every thread allocate from one shared heap where the allocator would give each
// thread its own. Worker threads that make objects outliving them (a catalogue's entries)
// then leave no part-used per-thread heaps behind, at the price of a shared lock. Call it
// at the start of the program, before any thread starts.
void UseOneHeapForAllThreads();
