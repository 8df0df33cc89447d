#include "platform/instance_guard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

QString InstanceGuard::defaultLockPath()
{
    return QDir::tempPath() + QStringLiteral("/Global_VemraLok.SingleInstance.lock");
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
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(m_lockPath);
        // Every user of the machine shares the lock file; one made by another
        // account may be read-only for us, which still lets us test its lock
        // (the "access denied" case of a named mutex).
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            ::fchmod(m_fd, 0666);
        else if (errno == EACCES)
            m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot open the instance lock " + m_lockPath.toStdString());
    }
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
