#include "platform/station_folder_checks.h"

#include "platform/link_following.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isStationsOrRoots(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// The first link on the way to path (each part as the system finds it) that
// belongs to another user, or empty.
QString foreignLinkOnTheWay(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    for (qsizetype end = absolute.indexOf(u'/', 1);; end = absolute.indexOf(u'/', end + 1)) {
        const QString part = end < 0 ? absolute : absolute.left(end);
        struct stat status = {};
        if (::lstat(QFile::encodeName(part).constData(), &status) != 0)
            return {};
        if (S_ISLNK(status.st_mode) && !isStationsOrRoots(status.st_uid))
            return QStringLiteral("the folder %1 is reached through the link %2 of the user %3")
                .arg(path, part, localUserName(status.st_uid));
        if (end < 0)
            return {};
    }
}

} // namespace

QString localUserName(uid_t uid)
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

QString foreignStationFolderReason(const QString &folder)
{
    if (const QString link = foreignLinkOnTheWay(folder); !link.isEmpty())
        return link;
    const LinkFollowing followed = followLinksForWriting(folder);
    if (!followed.refusal.isEmpty())
        return QStringLiteral("the folder %1 cannot be used: %2").arg(folder, followed.refusal);
    struct stat status = {};
    if (::stat(QFile::encodeName(followed.path).constData(), &status) != 0)
        return {};
    if (status.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to the user %2, not to %3, who runs the station")
            .arg(folder, localUserName(status.st_uid), localUserName(::geteuid()));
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
