#include "platform/station_folders.h"

#include "platform/link_following.h"
#include "platform/link_free_folder.h"
#include "platform/platform_log.h"
#include "platform/shared_folders.h"
#include "platform/station_folder_checks.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isFolder(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Takes the others' write off the folder open at `fd` when it belongs to the
// station's user; `path` names it in the log. A folder of a user other than
// the station's or root is refused with a line: the station keeps nothing in
// it. Returns whether the folder is the station's to use.
bool removeOthersWrite(int fd, const QString &path)
{
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (!isTrustedOwner(status.st_uid)) {
        qCWarning(lcPlatform, "The folder %s is not used: %s", qUtf8Printable(path),
                  qUtf8Printable(foreignFolderRefusal(path, status.st_uid).text()));
        return false;
    }
    if (!(status.st_mode & S_IWOTH))
        return true;
    if (status.st_uid != ::geteuid()) {
        qCWarning(lcPlatform, "The folder %s stays writable by others: it belongs to %s", qUtf8Printable(path),
                  qUtf8Printable(userNameOf(status.st_uid)));
        return true;
    }
    if (::fchmod(fd, (status.st_mode & 07777) & ~mode_t(S_IWOTH)) != 0)
        qCWarning(lcPlatform, "The folder %s stays writable by others: %s", qUtf8Printable(path),
                  qUtf8Printable(systemText(errno)));
    return true;
}

// Opens the folder `path` for a change of its mode: never through a link of
// another user; a missing folder gives an invalid descriptor and no line.
Descriptor openFolderToClose(const QString &path)
{
    const LinkFollowing followed = followLinksForWriting(path);
    if (!followed.refusal.isEmpty()) {
        qCWarning(lcPlatform, "The folder %s stays as it is: %s", qUtf8Printable(path),
                  qUtf8Printable(followed.refusal));
        return {};
    }
    int error = 0;
    Descriptor folder = openLinkFreeFolderForReading(followed.path, error);
    if (!folder.isValid() && error != ENOENT && error != ENOTDIR)
        qCWarning(lcPlatform, "The folder %s stays as it is: %s", qUtf8Printable(path),
                  qUtf8Printable(systemText(error)));
    return folder;
}

// Takes the others' write off the folder open at `fd` and, `depth` levels
// down, off the folders in it; links in it are not followed.
void removeOthersWriteBelow(int fd, const QString &path, int depth)
{
    if (!removeOthersWrite(fd, path) || depth == 0)
        return;
    // fdopendir takes the descriptor it is given: a duplicate keeps ours.
    DIR *entries = ::fdopendir(::dup(fd));
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN))
            continue;
        const Descriptor child(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.isValid())
            removeOthersWriteBelow(child.get(), path + u'/' + QFile::decodeName(name), depth - 1);
    }
    ::closedir(entries);
}

} // namespace

QString makeStationFolder(const QString &path, FolderAccess access)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    const LinkFollowing followed = followLinksForWriting(folder);
    if (!followed.refusal.isEmpty())
        return followed.refusal;
    // A folder on the way that another user made (one that he may empty or
    // fill, in a shared folder, ahead of the station) is never taken as the
    // station's, whether it stood there before or came meanwhile.
    if (const FileRefusal foreign = foreignFolderOnTheWay(followed.path); !foreign.isEmpty())
        return foreign.text();
    if (isFolder(followed.path))
        return {};
    const MissingFolderModes modes{0775, mode_t(access == FolderAccess::OwnerOnly ? 0700 : 0775)};
    int error = 0;
    // Made one part at a time, never through a part that became a link
    // since the path was followed.
    if (!openLinkFreeFolder(followed.path, error, modes).isValid())
        return systemText(error);
    return foreignFolderOnTheWay(followed.path).text();
}

void removeOthersWriteFromFolder(const QString &path)
{
    if (const Descriptor folder = openFolderToClose(path); folder.isValid())
        removeOthersWrite(folder.get(), path);
}

void removeOthersWriteFromDataFolders()
{
    const QString data = dataFolder();
    if (const Descriptor folder = openFolderToClose(data); folder.isValid())
        removeOthersWriteBelow(folder.get(), data, 2);
}
