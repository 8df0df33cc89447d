#include "platform/file_replacement.h"

#include "platform/link_following.h"
#include "platform/written_files.h"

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

// The permissions the new file gets: the owner's alone, or those of the file
// it replaces when that is a regular file of the station's user, else the
// usual ones (0666 less the umask). Only the permission bits are taken over:
// never set-user-ID, set-group-ID or sticky, and never the mode of a file
// another user put at the name.
mode_t finalMode(int folder, const QByteArray &name, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return 0600;
    struct stat existing = {};
    if (::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)
        && existing.st_uid == ::geteuid())
        return existing.st_mode & 0777;
    return 0666 & ~currentUmask();
}

// True when the folder's entry `name`, not followed if it is a link, is the
// file described by `file`.
bool nameHolds(int folder, const QByteArray &name, const struct stat &file)
{
    struct stat atName = {};
    return ::fstatat(folder, name.constData(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && atName.st_dev == file.st_dev
           && atName.st_ino == file.st_ino;
}

// Every byte of the open file, read from its start without moving its
// position.
QByteArray readWhole(int fd, qint64 sizeHint, int &error)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(sizeHint));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return {};
        }
        if (got == 0)
            return bytes;
        bytes.append(chunk, got);
    }
}

const QString kSwappedTemporary = QStringLiteral("another file was put at the name of its temporary file");

} // namespace

FileReplacement::FileReplacement(const QString &targetPath, FileAccess access, const QString &purpose)
    : m_requested(targetPath), m_target(targetPath), m_access(access)
{
    const LinkFollowing followed = followLinksForWriting(targetPath);
    if (!followed.refusal.isEmpty())
        throw FileReplaceError(QStringLiteral("Cannot write %1: %2").arg(m_target, followed.refusal), followed.refusal);
    const QString target = followed.path;
    const QString folder = QFileInfo(target).absolutePath();
    // Every later step works in the folder held open here, so a folder on
    // the way that is swapped for a link meanwhile leads nowhere else.
    int error = 0;
    m_folder = openLinkFreeFolder(folder, error);
    if (m_folder.isValid()) {
        removeStaleTemporaryFilesNowAndThen(folder);
        const QString nameTemplate = stationTemporaryTemplate(target, purpose);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temporary = nameTemplate.chopped(6) + randomCharacters();
            // Private from the first byte: the file gets the permissions it
            // should have only when all its bytes are written (commit()).
            // Readable too, so that what was written is read back through
            // this descriptor and never by a name.
            m_fd = ::openat(m_folder.get(), temporaryName().constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            error = errno;
            if (m_fd < 0 && error != EEXIST)
                break;
        }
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

qint64 FileReplacement::readBack(qint64 offset, char *buffer, qint64 size)
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(QStringLiteral("Cannot read back %1").arg(m_target), errno);
        return got;
    }
}

void FileReplacement::commit()
{
    const QByteArray name = QFile::encodeName(QFileInfo(m_target).fileName());
    if (::fchmod(m_fd, finalMode(m_folder.get(), name, m_access)) != 0)
        fail(QStringLiteral("Cannot set the permissions of %1").arg(m_target), errno);
    // A file system that cannot sync says so with EINVAL; everything else
    // means the bytes may not be on disk.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
    struct stat written = {};
    if (::fstat(m_fd, &written) != 0)
        fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
    // The rename goes by names. In a folder where another user may rename,
    // another file may stand at the temporary file's name by now: only the
    // file written may become the target, and the target is checked again
    // after the rename. The descriptor stays open until then, so that no
    // other file can have the written file's inode meanwhile.
    if (!nameHolds(m_folder.get(), temporaryName(), written))
        failSwapped(QStringLiteral("Cannot replace %1: %2 %3").arg(m_target, kSwappedTemporary, m_temporary));
    if (::renameat(m_folder.get(), temporaryName().constData(), m_folder.get(), name.constData()) != 0)
        fail(QStringLiteral("Cannot replace %1").arg(m_target), errno);
    m_temporary.clear();
    if (!nameHolds(m_folder.get(), name, written))
        failSwapped(QStringLiteral("Cannot replace %1: the file now at its name is not the one written (%2)")
                        .arg(m_target, kSwappedTemporary));
    if (WrittenFiles *files = WrittenFiles::current()) {
        int error = 0;
        QByteArray content = readWhole(m_fd, written.st_size, error);
        if (error != 0)
            fail(QStringLiteral("Cannot read back %1").arg(m_target), error);
        files->add(m_requested, m_target, std::move(content));
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        fail(QStringLiteral("Cannot write %1").arg(m_target), errno);
}

void FileReplacement::fail(const QString &what, int error)
{
    discard();
    throw FileReplaceError(what + QStringLiteral(": ") + systemText(error), systemText(error));
}

void FileReplacement::failSwapped(const QString &message)
{
    discard();
    throw FileReplaceError(message, kSwappedTemporary);
}

void FileReplacement::discard()
{
    if (!m_temporary.isEmpty()) {
        // Only the file written is removed: another file that was put at its
        // name stays where it was put.
        struct stat written = {};
        if (m_fd >= 0 && ::fstat(m_fd, &written) == 0 && nameHolds(m_folder.get(), temporaryName(), written))
            ::unlinkat(m_folder.get(), temporaryName().constData(), 0);
        m_temporary.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QByteArray FileReplacement::temporaryName() const
{
    return QFile::encodeName(QFileInfo(m_temporary).fileName());
}

void replaceFileContents(const QString &path, QByteArrayView bytes, FileAccess access)
{
    FileReplacement file(path, access);
    file.write(bytes);
    file.commit();
}
