/*
 * Creates a file with owner-only permissions or takes the other permissions from one that exists.
 * The path is resolved and its folders are checked first; then the file is opened through the
 * descriptor of its folder. Owner and mode are read and changed on the open file, not by name, so
 * both concern the same file even if the name is replaced meanwhile. Refusals over an owner have
 * their own exception type, which callers can tell from other failures.
 */
#include "platform/owner_only_file.h"

#include "platform/link_following.h"
#include "platform/link_free_folder.h"
#include "platform/station_folder_checks.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

[[noreturn]] void cannotCreate(const QString &path, const QString &why)
{
    throw std::runtime_error("Cannot create " + path.toStdString() + ": " + why.toStdString());
}

[[noreturn]] void cannotMakePrivate(const QString &path, const QString &why)
{
    throw std::runtime_error("Cannot make " + path.toStdString() + " private to its owner: " + why.toStdString());
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RefusedFileError::RefusedFileError(const QString &path, const FileRefusal &refusal)
    : std::runtime_error("Cannot use " + path.toStdString() + ": " + refusal.text().toStdString()), m_refusal(refusal)
{
}

void ensureOwnerOnlyFile(const QString &path, MissingFile missing)
{
    const LinkFollowing followed = followLinksForWriting(path);
    if (!followed.refusal.isEmpty())
        throw RefusedFileError(path, followed.refused);
    const QFileInfo target(followed.path);
    if (const FileRefusal onTheWay = foreignFolderOnTheWay(target.absolutePath()); !onTheWay.isEmpty())
        throw RefusedFileError(path, onTheWay);
    int error = 0;
    const Descriptor folder = openLinkFreeFolder(target.absolutePath(), error);
    if (!folder.isValid())
        cannotCreate(path, systemText(error));
    const QByteArray name = QFile::encodeName(target.fileName());
    // A link at the name is never followed here: one the station may follow
    // was resolved above, so one found now was put there since.
    Descriptor file;
    if (missing == MissingFile::Create) {
        // O_EXCL makes the test for existence and the creation one step, and it fails with EEXIST
        // on a link too, even one that leads nowhere. The mode is given at creation, so there is
        // no later change to wait for.
        file = Descriptor(::openat(folder.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isValid())
            return;
        if (errno != EEXIST)
            cannotCreate(path, systemText(errno));
    }
    // O_NONBLOCK keeps the open from hanging when the name holds a pipe without a writer. Reading
    // access is enough for fchmod.
    file = Descriptor(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // With Create, a file that vanished between the two opens is reported as an error instead.
    if (!file.isValid() && errno == ENOENT && missing == MissingFile::LeaveMissing)
        return;
    struct stat status = {};
    if (!file.isValid() || ::fstat(file.get(), &status) != 0)
        cannotMakePrivate(path, systemText(errno));
    if (!isTrustedOwner(status.st_uid))
        throw RefusedFileError(path, foreignFileRefusal(followed.path, status.st_uid));
    // Only the owner's permissions stay: never a set-ID or sticky bit.
    const mode_t ownerOnly = status.st_mode & S_IRWXU;
    // 0664 becomes 0600 and 04755 becomes 0700, while 0444 becomes 0400: permissions are only
    // taken away, never added. A mode that is already right needs no call.
    if ((status.st_mode & 07777) != ownerOnly && ::fchmod(file.get(), ownerOnly) != 0)
        cannotMakePrivate(path, systemText(errno));
}
