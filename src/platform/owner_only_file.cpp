#include "platform/owner_only_file.h"

#include "platform/link_following.h"
#include "platform/link_free_folder.h"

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

void ensureOwnerOnlyFile(const QString &path)
{
    const LinkFollowing followed = followLinksForWriting(path);
    if (!followed.refusal.isEmpty())
        cannotMakePrivate(path, followed.refusal);
    const QFileInfo target(followed.path);
    int error = 0;
    const Descriptor folder = openLinkFreeFolder(target.absolutePath(), error);
    if (!folder.isValid())
        cannotCreate(path, systemText(error));
    const QByteArray name = QFile::encodeName(target.fileName());
    // A link at the name is never followed here: one the station may follow
    // was resolved above, so one found now was put there since.
    Descriptor file(::openat(folder.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.isValid())
        return;
    if (errno != EEXIST)
        cannotCreate(path, systemText(errno));
    file = Descriptor(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status = {};
    if (!file.isValid() || ::fstat(file.get(), &status) != 0)
        cannotMakePrivate(path, systemText(errno));
    constexpr mode_t shared = S_IRWXG | S_IRWXO;
    if ((status.st_mode & shared) && ::fchmod(file.get(), (status.st_mode & 07777) & ~shared) != 0)
        cannotMakePrivate(path, systemText(errno));
}
