#include "platform/instance_guard.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <string>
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

// What lies at the lock's name, in words, for a lock that cannot be opened:
// another user of the machine may have put something there.
std::string whatIsThere(const QString &lockPath)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(lockPath).constData(), &info) != 0) {
        if (errno != ENOENT)
            return "";
        return QFileInfo(QFileInfo(lockPath).path()).isDir()
                   ? " (no lock file is there, and this user may not make one in its folder)"
                   : " (its folder does not exist)";
    }
    if (S_ISLNK(info.st_mode))
        return " (a symbolic link is there)";
    if (!S_ISREG(info.st_mode))
        return " (something other than a regular file is there)";
    if (info.st_uid != ::geteuid()) {
        std::string owner = std::to_string(info.st_uid);
        struct passwd entry {};
        struct passwd *found = nullptr;
        char buffer[1024];
        if (::getpwuid_r(info.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
            owner = std::string(found->pw_name) + " (" + owner + ")";
        return " (a file of the user " + owner + " is there, which this user may not open)";
    }
    return "";
}

[[noreturn]] void throwOpenError(int error, const QString &lockPath)
{
    throw std::system_error(error, std::generic_category(),
                            "Cannot open the instance lock " + lockPath.toStdString() + whatIsThere(lockPath));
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
        throwOpenError(errno, lockPath);
    fd = ::open(path.constData(), O_RDWR | kFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kFlags);
    if (fd < 0)
        throwOpenError(errno, lockPath);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throwOpenError(EINVAL, lockPath);
    }
    return fd;
}

} // namespace

QString InstanceGuard::lockFolder()
{
    return machineLockFolder();
}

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
