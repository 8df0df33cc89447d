#include "platform/station_folder_checks.h"

#include "platform/link_following.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString foreignStationFolderReason(const QString &folder)
{
    const LinkFollowing followed = followLinksForWriting(folder);
    if (!followed.refusal.isEmpty())
        return QStringLiteral("the folder %1 cannot be used: %2").arg(folder, followed.refusal);
    struct stat status = {};
    if (::stat(QFile::encodeName(followed.path).constData(), &status) != 0)
        return {};
    if (status.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to the user %2, not to %3, who runs the station")
            .arg(folder, userNameOf(status.st_uid), userNameOf(::geteuid()));
    return {};
}

QString unwritableFolderReason(const QString &folder)
{
    // A folder still to be made is made in the nearest one that exists.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    int error = 0;
    while (::faccessat(AT_FDCWD, QFile::encodeName(existing).constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        if (error != ENOENT || existing == QStringLiteral("/"))
            break;
        existing = QFileInfo(existing).absolutePath();
        error = 0;
    }
    if (error == 0 || error == ENOENT)
        return {};
    return QStringLiteral("the folder %1 cannot be written: %2")
        .arg(existing, QString::fromLocal8Bit(std::strerror(error)));
}
