#include "platform/file_replacement.h"

#include "platform/link_following.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString randomCharacters()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return out;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process's umask, read without changing it (changing it, even for a
// moment, would change the files other threads create meanwhile).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8) & 0777);
        }
    }
    return 022;
}

// The permissions the new file gets: those of the file it replaces, the
// usual ones (0666 less the umask) for a new file, or the owner's alone.
mode_t finalMode(const QString &target, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return 0600;
    struct stat existing = {};
    if (::lstat(QFile::encodeName(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    return 0666 & ~currentUmask();
}

} // namespace

FileReplacement::FileReplacement(const QString &targetPath, FileAccess access, const QString &purpose)
    : m_target(targetPath), m_access(access)
{
    const LinkFollowing followed = followLinksForWriting(targetPath);
    if (!followed.refusal.isEmpty())
        throw FileReplaceError(QStringLiteral("Cannot write %1: %2").arg(m_target, followed.refusal), followed.refusal);
    const QString target = followed.path;
    removeStaleTemporaryFilesNowAndThen(QFileInfo(target).absolutePath());
    const QString nameTemplate = stationTemporaryTemplate(target, purpose);
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = nameTemplate.chopped(6) + randomCharacters();
        // Private from the first byte: the file gets the permissions it
        // should have only when all its bytes are written (commit()).
        m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        error = errno;
        if (m_fd < 0 && error != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_temporary.clear();
        throw FileReplaceError(QStringLiteral("Cannot write %1: cannot create a temporary file beside it: %2")
                                   .arg(m_target, systemText(error)),
                               systemText(error));
    }
    m_inUse.claim(m_temporary);
    m_target = target;
}

FileReplacement::~FileReplacement()
{
    discard();
}

void FileReplacement::write(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
        if (written == 0)
            fail(QStringLiteral("Cannot write %1").arg(m_target), EIO);
        data += written;
        left -= written;
        m_position += written;
    }
}

void FileReplacement::seek(qint64 offset)
{
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
    m_position = offset;
}

void FileReplacement::commit()
{
    if (::fchmod(m_fd, finalMode(m_target, m_access)) != 0)
        fail(QStringLiteral("Cannot set the permissions of %1").arg(m_target), errno);
    // A file system that cannot sync says so with EINVAL; everything else
    // means the bytes may not be on disk.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(QStringLiteral("Cannot replace %1").arg(m_target), errno);
    m_temporary.clear();
}

void FileReplacement::fail(const QString &what, int error)
{
    discard();
    throw FileReplaceError(what + QStringLiteral(": ") + systemText(error), systemText(error));
}

void FileReplacement::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

void replaceFileContents(const QString &path, QByteArrayView bytes, FileAccess access)
{
    FileReplacement file(path, access);
    file.write(bytes);
    file.commit();
}
