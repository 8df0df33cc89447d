/*
 * Tells whether the station may use a path, by looking at owners and write access, and returns the
 * first obstacle as a FileRefusal. The two checks of a station folder or file first resolve links,
 * then look at the folders above the resolved path, then at the item itself. The order matters
 * because the walk over the folders uses lstat and does not look through links.
 */
#include "platform/station_folder_checks.h"

#include "platform/link_following.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileRefusal foreignStationFolderReason(const QString &folder)
{
    const LinkFollowing followed = followLinksForWriting(folder);
    if (!followed.refusal.isEmpty())
        return followed.refused;
    const QString above = QFileInfo(followed.path).absolutePath();
    if (const FileRefusal onTheWay = foreignFolderOnTheWay(above); !onTheWay.isEmpty())
        return onTheWay;
    struct stat status = {};
    if (::stat(QFile::encodeName(followed.path).constData(), &status) != 0)
        return {};
    // Stricter than the file check: a folder of root is refused here too, unless the station
    // itself runs as root.
    if (status.st_uid != ::geteuid())
        return foreignFolderRefusal(folder, status.st_uid);
    return {};
}

FileRefusal foreignStationFileReason(const QString &file)
{
    const LinkFollowing followed = followLinksForWriting(file);
    if (!followed.refusal.isEmpty())
        return followed.refused;
    if (const FileRefusal onTheWay = foreignFolderOnTheWay(QFileInfo(followed.path).absolutePath());
        !onTheWay.isEmpty())
        return onTheWay;
    struct stat status = {};
    if (::lstat(QFile::encodeName(followed.path).constData(), &status) != 0 || isTrustedOwner(status.st_uid))
        return {};
    return foreignFileRefusal(file, status.st_uid);
}

FileRefusal foreignFolderOnTheWay(const QString &path)
{
    QString folder;
    for (const QString &part : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        folder += u'/' + part;
        struct stat status = {};
        // Below a part that does not exist there is no owner to check, so the walk ends without a
        // refusal.
        if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return {};
        if (!isTrustedOwner(status.st_uid))
            return foreignFolderRefusal(folder, status.st_uid);
    }
    return {};
}

FileRefusal unwritableFolderReason(const QString &folder)
{
    // A folder still to be made is made in the nearest one that exists.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    int error = 0;
    while (::faccessat(AT_FDCWD, QFile::encodeName(existing).constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        if (error != ENOENT || existing == QStringLiteral("/"))
            break;
        // With only /srv there, /srv/a/b climbs twice on ENOENT and the answer for /srv decides;
        // any other error stops at the folder that gave it.
        existing = QFileInfo(existing).absolutePath();
        error = 0;
    }
    if (error == 0 || error == ENOENT)
        return {};
    return {FileRefusal::Kind::UnwritableFolder, existing, 0, error};
}
