// LockSpinning: takes a mutex the way a thread whose every wait holds up the others should.
#pragma once

#include <mutex>

// Locks `mutex`, trying again for a few microseconds before it sleeps. Meant for a mutex
// that others hold only briefly, taken by the one thread that a run waits for: a sleep
// there costs the system's wake-up, far longer than the holder's turn, and every thread
// then waits for that thread in turn.
std::unique_lock<std::mutex> LockSpinning(std::mutex& mutex);
