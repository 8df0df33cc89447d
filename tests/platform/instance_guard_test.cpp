/*
 * Tests the single-instance lock with real processes: a forked child takes the guard, reports
 * through a pipe and then sleeps, while the parent tries the same lock file. Killing and reaping
 * the child stands for the end of an instance, so each test that starts a holder must also end it.
 * The remaining tests put something at the lock's name beforehand (a link, another user's file, a
 * FIFO) and check the error text and the file modes, or check which path is chosen by default.
 */
#include "platform/instance_guard.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <system_error>
#include <thread>
#include <sys/stat.h>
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
        // The guard lives in a loop that never ends, so its destructor does not run. The lock is
        // given up only by the death of the process, as after a crash.
        InstanceGuard guard(lockPath);
        const char answer = guard.acquire() == InstanceGuard::Outcome::FirstInstance ? 'y' : 'n';
        [[maybe_unused]] auto written = ::write(ready[1], &answer, 1);
        // The child must not return, or it would go on running the tests as a second copy. pause
        // comes back after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // The parent has closed its own writing end, so if the child dies without answering, the read
    // ends and answer stays 0, which gives -1 just as a refusal does.
    [[maybe_unused]] auto got = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    return answer == 'y' ? pid : -1;
}

// The guard's failure text, as a process of another user (nobody) meets a
// lock file of this one that only its owner may open.
std::string failureOfAnotherUser(const QString &lockPath)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        // Stays like this if acquire does not throw, so the caller's comparison fails and prints
        // what happened.
        std::string text = "taken";
        // The group goes first: once the process has given up root, it may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            text = "setuid failed";
        } else {
            try {
                InstanceGuard(lockPath).acquire();
            } catch (const std::system_error &error) {
                text = error.what();
            }
        }
        // The child leaves by _exit straight after this, so the exit handlers and buffers it
        // inherited from the test program are not run a second time.
        [[maybe_unused]] auto written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    // Reads until the pipe ends, which happens when the child exits, as the parent's writing end
    // is closed. Waiting for the child comes after, so it cannot get stuck on a full pipe that
    // nobody reads.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

} // namespace

TEST(InstanceGuard, SecondProcessIsRefusedUntilTheFirstDies)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("guard.lock"));
    const pid_t holder = startHolder(lockPath);
    // Must hold before the kill below: with -1, kill would signal every process this user may
    // reach.
    ASSERT_GT(holder, 0);

    InstanceGuard second(lockPath);
    EXPECT_EQ(second.acquire(), InstanceGuard::Outcome::AlreadyRunning);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The same object tries again, so a refusal must leave it usable. The holder has been reaped
    // by now, so its lock is certainly gone.
    EXPECT_EQ(second.acquire(), InstanceGuard::Outcome::FirstInstance);
}

TEST(InstanceGuard, RestartedProcessWaitsForTheOldOne)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("guard.lock"));
    const pid_t holder = startHolder(lockPath);
    ASSERT_GT(holder, 0);

    // Ends the holder while the main thread is already waiting in acquire.
    std::thread ender([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
    InstanceGuard restarted(lockPath);
    // The lock comes free after about 300 ms, far inside the 10 s allowed. Without a waiting time
    // the answer would be AlreadyRunning, as in the test before.
    EXPECT_EQ(restarted.acquire(std::chrono::seconds(10)), InstanceGuard::Outcome::FirstInstance);
    // A thread still joinable when destroyed ends the program; joining also makes sure the holder
    // has been reaped.
    ender.join();
}

TEST(InstanceGuard, ReleaseLetsAnotherInstanceIn)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("guard.lock"));
    InstanceGuard first(lockPath);
    ASSERT_EQ(first.acquire(), InstanceGuard::Outcome::FirstInstance);
    // Released while the object still exists, so it is release and not the destructor that lets
    // the other process in. It also comes before the fork, so the child inherits no held lock.
    first.release();
    const pid_t holder = startHolder(lockPath);
    EXPECT_GT(holder, 0);
    // EXPECT_GT does not stop the test, so -1 must be kept away from kill here.
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
}

TEST(InstanceGuard, CountAboveOneTakesNoLock)
{
    EXPECT_FALSE(IsPreviousInstanceRunning(2));
}

// Another user of the machine may plant anything at the shared lock name.
TEST(InstanceGuard, APlantedLinkIsRefusedAndItsTargetKeepsItsMode)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("DbPassword=secret\n");
    }
    // Private to its owner, so a change of mode made through the link would show at the end.
    ASSERT_TRUE(QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner));
    const QString lockPath = dir.filePath(QStringLiteral("Global_VemraLok.SingleInstance.lock"));
    ASSERT_EQ(::symlink(QFile::encodeName(settings).constData(), QFile::encodeName(lockPath).constData()), 0);

    InstanceGuard guard(lockPath);
    try {
        guard.acquire();
        // Not FAIL, which would return and skip the check of the target's mode.
        ADD_FAILURE() << "a planted link must not be taken";
    } catch (const std::system_error &error) {
        EXPECT_NE(std::string(error.what()).find(lockPath.toStdString() + " (a symbolic link is there)"),
                  std::string::npos)
            << error.what();
    }
    // Qt reports the rights of the current user beside those of the owner. They are masked out, so
    // the comparison is with owner, group and others alone.
    EXPECT_EQ(QFile::permissions(settings) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

// A lock file of another user that this one may not open: the failure says
// whose file is there.
TEST(InstanceGuard, AFileOfAnotherUserIsNamedWithItsOwner)
{
    // Only root can become another user in the child, and the text expected below names root as
    // the owner.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to start a process of another user";
    QTemporaryDir dir;
    // A temporary folder is open to its owner alone. The other user has to get through it, or the
    // failure would be about the folder and not the lock file.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther));
    const QString lockPath = dir.filePath(QStringLiteral("Global_VemraLok.SingleInstance.lock"));
    {
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), 0600), 0);

    const std::string text = failureOfAnotherUser(lockPath);
    EXPECT_NE(text.find("Cannot open the instance lock " + lockPath.toStdString()
                        + " (a file of the user root (0) is there, which this user may not open)"),
              std::string::npos)
        << text;
}

TEST(InstanceGuard, OnlyAFileItCreatesIsOpenedToEveryUser)
{
    QTemporaryDir dir;
    const QString created = dir.filePath(QStringLiteral("new.lock"));
    InstanceGuard first(created);
    ASSERT_EQ(first.acquire(), InstanceGuard::Outcome::FirstInstance);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &info), 0);
    // Exactly 0666, whatever the umask: with the common 022, creating the file with that mode
    // would leave only 0644. The mask 0777 drops the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0666u) << "every user can lock it";

    const QString existing = dir.filePath(QStringLiteral("old.lock"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0600), 0);
    // The lock can be taken on a file that was already there, but its 0600 must not be widened.
    InstanceGuard second(existing);
    EXPECT_EQ(second.acquire(), InstanceGuard::Outcome::FirstInstance);
    ASSERT_EQ(::stat(QFile::encodeName(existing).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a file it did not create keeps its mode";

    // Opening a FIFO can block until someone opens the other end, so the guard has to refuse it
    // without waiting.
    const QString fifo = dir.filePath(QStringLiteral("fifo.lock"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    InstanceGuard third(fifo);
    EXPECT_THROW(third.acquire(), std::system_error) << "not a regular file, and no hang";
}

TEST(InstanceGuard, TheLockIsFoundWhateverTemporaryFolderTheEnvironmentNames)
{
    QTemporaryDir dir;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedLock = qgetenv("VEMRALOK_LOCK_DIR");
    // Cleared so that a value set outside does not decide the path; TMPDIR then points to a folder
    // that must have no influence. If it had, two instances with different environments would lock
    // different files.
    qunsetenv("VEMRALOK_LOCK_DIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString path = InstanceGuard::defaultLockPath();
    EXPECT_FALSE(path.startsWith(dir.path())) << path.toStdString();
    EXPECT_TRUE(path == QStringLiteral("/run/lock/Global_VemraLok.SingleInstance.lock")
                || path == QStringLiteral("/tmp/Global_VemraLok.SingleInstance.lock"))
        << path.toStdString();
    qputenv("VEMRALOK_LOCK_DIR", QFile::encodeName(dir.path()));
    // The variable replaces the folder only; the file name stays the same.
    EXPECT_EQ(InstanceGuard::defaultLockPath(), dir.filePath(QStringLiteral("Global_VemraLok.SingleInstance.lock")));
    // qgetenv returns a null array for a variable that is not set and an empty one for an empty
    // value, so each is put back as it was for the tests that follow.
    savedTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTmp);
    savedLock.isNull() ? qunsetenv("VEMRALOK_LOCK_DIR") : qputenv("VEMRALOK_LOCK_DIR", savedLock);
}
