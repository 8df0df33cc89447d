// The threads of the TCP workers: a thread whose body has ended takes the
// next body, bodies handed in together run side by side, a failing body does
// not cost its thread, and an idle thread ends on its own.
#include "comm/parked_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls `done` for up to two seconds.
bool eventually(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Where a body ran, told to the test thread.
struct Ran
{
    std::mutex mutex;
    std::condition_variable cv;
    std::thread::id id;
    bool done = false;

    std::function<void()> body()
    {
        return [this] {
            const std::lock_guard lock(mutex);
            id = std::this_thread::get_id();
            done = true;
            cv.notify_all();
        };
    }
    bool wait()
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 2s, [this] { return done; });
    }
};

TEST(ParkedThreads, ABodyAfterAnEndedOneRunsOnTheSameThread)
{
    ParkedThreads threads(10s);
    Ran first;
    threads.run(first.body());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(eventually([&] { return threads.parkedCount() == 1; }));

    Ran second;
    threads.run(second.body());
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(second.id, first.id);
    EXPECT_NE(second.id, std::this_thread::get_id());
}

TEST(ParkedThreads, BodiesHandedInTogetherRunSideBySide)
{
    ParkedThreads threads(10s);
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> bothSeen{0};
    // Each body waits for the other: one thread for both would never finish.
    const auto body = [&] {
        std::unique_lock lock(mutex);
        ++arrived;
        cv.notify_all();
        if (cv.wait_for(lock, 2s, [&] { return arrived == 2; }))
            ++bothSeen;
    };
    threads.run(body);
    threads.run(body);
    ASSERT_TRUE(eventually([&] { return bothSeen.load() == 2; }));
}

TEST(ParkedThreads, AFailingBodyKeepsItsThread)
{
    ParkedThreads threads(10s);
    threads.run([] { throw std::runtime_error("socket gone"); });
    ASSERT_TRUE(eventually([&] { return threads.parkedCount() == 1; }));
    Ran next;
    threads.run(next.body());
    EXPECT_TRUE(next.wait());
}

TEST(ParkedThreads, AnIdleThreadEndsOnItsOwn)
{
    ParkedThreads threads(200ms);
    Ran only;
    threads.run(only.body());
    ASSERT_TRUE(only.wait());
    ASSERT_TRUE(eventually([&] { return threads.parkedCount() == 1; }));
    EXPECT_TRUE(eventually([&] { return threads.parkedCount() == 0; }));
    // A body handed in later gets a thread again.
    Ran later;
    threads.run(later.body());
    EXPECT_TRUE(later.wait());
}

} // namespace
