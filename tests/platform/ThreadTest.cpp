// Threads of the platform layer: the body runs on a thread of its own and the join waits for it.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Threads, BodyRunsApartAndJoinWaitsForIt)
{
    std::atomic<bool> release{false};
    std::atomic<int> stage{0};
    std::thread::id bodyThread;
    void* thread = Platform::ThreadStart(
        [&] {
            bodyThread = std::this_thread::get_id();
            stage = 1;
            while (!release) std::this_thread::yield();
            // Deep enough to need more than one page of the small stack.
            volatile char room[64 * 1024];
            room[0] = 1;
            room[sizeof room - 1] = 2;
            stage = room[0] + room[sizeof room - 1];
        },
        128 * 1024);
    ASSERT_NE(thread, nullptr);
    while (stage == 0) std::this_thread::yield(); // it runs while this thread waits
    release = true;
    Platform::ThreadJoin(thread);
    EXPECT_EQ(stage, 3); // the join returned only after the body ended
    EXPECT_NE(bodyThread, std::this_thread::get_id());
    Platform::ThreadJoin(nullptr); // nothing to join
}
