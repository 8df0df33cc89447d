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
    ASSERT_TRUE(QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner));
    const QString lockPath = dir.filePath(QStringLiteral("Global_VemraLok.SingleInstance.lock"));
    ASSERT_EQ(::symlink(QFile::encodeName(settings).constData(), QFile::encodeName(lockPath).constData()), 0);

    InstanceGuard guard(lockPath);
    EXPECT_THROW(guard.acquire(), std::system_error);
    EXPECT_EQ(QFile::permissions(settings) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST(InstanceGuard, OnlyAFileItCreatesIsOpenedToEveryUser)
{
    QTemporaryDir dir;
    const QString created = dir.filePath(QStringLiteral("new.lock"));
    InstanceGuard first(created);
    ASSERT_EQ(first.acquire(), InstanceGuard::Outcome::FirstInstance);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u) << "every user can lock it";

    const QString existing = dir.filePath(QStringLiteral("old.lock"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0600), 0);
    InstanceGuard second(existing);
    EXPECT_EQ(second.acquire(), InstanceGuard::Outcome::FirstInstance);
    ASSERT_EQ(::stat(QFile::encodeName(existing).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a file it did not create keeps its mode";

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
    qunsetenv("VEMRALOK_LOCK_DIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString path = InstanceGuard::defaultLockPath();
    EXPECT_FALSE(path.startsWith(dir.path())) << path.toStdString();
    EXPECT_TRUE(path == QStringLiteral("/run/lock/Global_VemraLok.SingleInstance.lock")
                || path == QStringLiteral("/tmp/Global_VemraLok.SingleInstance.lock"))
        << path.toStdString();
    qputenv("VEMRALOK_LOCK_DIR", QFile::encodeName(dir.path()));
    EXPECT_EQ(InstanceGuard::defaultLockPath(), dir.filePath(QStringLiteral("Global_VemraLok.SingleInstance.lock")));
    savedTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTmp);
    savedLock.isNull() ? qunsetenv("VEMRALOK_LOCK_DIR") : qputenv("VEMRALOK_LOCK_DIR", savedLock);
}
