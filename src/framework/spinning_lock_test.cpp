#include "framework/spinning_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SpinningLockTest, HoldsTheMutexAndWaitsForAHolderBeyondItsTries) {
    std::mutex mutex;
    // Whether another thread could take the mutex now.
    const auto freeElsewhere = [&] {
        bool taken = false;
        std::thread([&] {
            taken = mutex.try_lock();
            if (taken) {
                mutex.unlock();
            }
        }).join();
        return taken;
    };
    {
        std::unique_lock<std::mutex> lock = LockSpinning(mutex);
        EXPECT_TRUE(lock.owns_lock());
        EXPECT_FALSE(freeElsewhere());
    }
    EXPECT_TRUE(freeElsewhere());

    // A holder that keeps it far longer than the tries last: the lock waits for it.
    std::atomic<bool> holding = false;
    std::atomic<bool> released = false;
    std::thread holder([&] {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
    });
    while (!holding) {
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock = LockSpinning(mutex);
    EXPECT_TRUE(released);
    EXPECT_TRUE(lock.owns_lock());
    lock.unlock();
    holder.join();
}

}  // namespace
