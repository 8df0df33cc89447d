#include "platform/instance_guard.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Every station of the machine looks in the same folder, whatever temporary
// folder its environment names: the system's lock folder, shared by every
// session and service, else the root temporary folder.
QString machineLockFolder()
{
    const QByteArray override = qgetenv("VEMRALOK_LOCK_DIR"); // for tests that run stations side by side
    if (!override.isEmpty())
        return QFile::decodeName(override);
    const QFileInfo runLock(QStringLiteral("/run/lock"));
    return runLock.isDir() && runLock.isWritable() ? runLock.filePath() : QStringLiteral("/tmp");
}

[[noreturn]] void throwOpenError(int error, const QString &lockPath, const char *why)
{
    throw std::system_error(error, std::generic_category(),
                            "Cannot open the instance lock " + lockPath.toStdString() + why);
}

// Opens the shared lock file. The name is never followed when it is a link
// and only a regular file is taken: another user of the machine could plant
// anything there. Only a file this process creates has its mode changed, so
// that every user can lock it; one made by another account may be read-only
// for us, which still lets us test its lock (the "access denied" case of a
// named mutex).
int openLockFile(const QString &lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666); // past the umask
        return fd;
    }
    if (errno != EEXIST)
        throwOpenError(errno, lockPath, "");
    fd = ::open(path.constData(), O_RDWR | kFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kFlags);
    if (fd < 0)
        throwOpenError(errno, lockPath, errno == ELOOP ? " (it is a symbolic link)" : "");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throwOpenError(EINVAL, lockPath, " (it is not a regular file)");
    }
    return fd;
}

} // namespace

QString InstanceGuard::defaultLockPath()
{
    return machineLockFolder() + QStringLiteral("/Global_VemraLok.SingleInstance.lock");
}

InstanceGuard::InstanceGuard(QString lockPath)
    : m_lockPath(std::move(lockPath))
{
}

InstanceGuard::~InstanceGuard()
{
    release();
}

InstanceGuard::Outcome InstanceGuard::acquire(std::chrono::milliseconds patience)
{
    if (m_holdsLock)
        return Outcome::FirstInstance;
    if (m_fd < 0)
        m_fd = openLockFile(m_lockPath);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_holdsLock = true;
            return Outcome::FirstInstance;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot lock the instance lock " + m_lockPath.toStdString());
        if (std::chrono::steady_clock::now() >= deadline)
            return Outcome::AlreadyRunning;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void InstanceGuard::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing drops the lock
        m_fd = -1;
    }
    m_holdsLock = false;
}

namespace {
InstanceGuard &processGuard()
{
    static InstanceGuard guard;
    return guard;
}
} // namespace

bool IsPreviousInstanceRunning(int AllowedCount, std::chrono::milliseconds patience)
{
    if (AllowedCount > 1)
        return false;
    return processGuard().acquire(patience) == InstanceGuard::Outcome::AlreadyRunning;
}

void ReleaseInstanceGuard()
{
    processGuard().release();
}
