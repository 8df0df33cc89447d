#include "platform/instance_guard.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts a process that takes the guard, tells the parent, and waits to be killed.
pid_t startHolder(const QString &lockPath)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        InstanceGuard guard(lockPath);
        const char answer = guard.acquire() == InstanceGuard::Outcome::FirstInstance ? 'y' : 'n';
        [[maybe_unused]] auto written = ::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    [[maybe_unused]] auto got = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    return answer == 'y' ? pid : -1;
}

} // namespace

TEST(InstanceGuard, SecondProcessIsRefusedUntilTheFirstDies)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("guard.lock"));
    const pid_t holder = startHolder(lockPath);
    ASSERT_GT(holder, 0);

    InstanceGuard second(lockPath);
    EXPECT_EQ(second.acquire(), InstanceGuard::Outcome::AlreadyRunning);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(second.acquire(), InstanceGuard::Outcome::FirstInstance);
}

TEST(InstanceGuard, RestartedProcessWaitsForTheOldOne)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("guard.lock"));
    const pid_t holder = startHolder(lockPath);
    ASSERT_GT(holder, 0);

    std::thread ender([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
    InstanceGuard restarted(lockPath);
    EXPECT_EQ(restarted.acquire(std::chrono::seconds(10)), InstanceGuard::Outcome::FirstInstance);
    ender.join();
}

TEST(InstanceGuard, ReleaseLetsAnotherInstanceIn)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("guard.lock"));
    InstanceGuard first(lockPath);
    ASSERT_EQ(first.acquire(), InstanceGuard::Outcome::FirstInstance);
    first.release();
    const pid_t holder = startHolder(lockPath);
    EXPECT_GT(holder, 0);
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
}

TEST(InstanceGuard, CountAboveOneTakesNoLock)
{
    EXPECT_FALSE(IsPreviousInstanceRunning(2));
}
