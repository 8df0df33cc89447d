#include "platform/station_folders.h"

#include "platform/platform_log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isFolder(const QByteArray &path)
{
    struct stat status = {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes one folder whose parent exists; the umask may take more away.
QString makeOne(const QString &path, mode_t mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), mode) == 0)
        return {};
    const int error = errno;
    if (isFolder(encoded))
        return {};
    return systemText(error == EEXIST ? ENOTDIR : error);
}

} // namespace

QString makeStationFolder(const QString &path, FolderAccess access)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (isFolder(QFile::encodeName(folder)))
        return {};
    // The parents first, from the top down.
    for (qsizetype slash = folder.indexOf(u'/', 1); slash > 0; slash = folder.indexOf(u'/', slash + 1)) {
        if (const QString reason = makeOne(folder.first(slash), 0775); !reason.isEmpty())
            return reason;
    }
    return makeOne(folder, access == FolderAccess::OwnerOnly ? 0700 : 0775);
}

void removeOthersWriteFromFolder(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || !(status.st_mode & S_IWOTH))
        return;
    if (::chmod(encoded.constData(), (status.st_mode & 07777) & ~mode_t(S_IWOTH)) != 0)
        qCWarning(lcPlatform, "The folder %s stays writable by others: %s", qUtf8Printable(path),
                  qUtf8Printable(systemText(errno)));
}
