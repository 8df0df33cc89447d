#include "platform/link_following.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString readLink(const QString &link)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), buffer.data(), size_t(buffer.size()));
    return size < 0 ? QString() : QFile::decodeName(buffer.first(size));
}

// Whether the process may follow `link`; empty when it may, else why not.
QString refusalOf(const QString &link, const struct stat &linkStatus)
{
    if (isTrustedOwner(linkStatus.st_uid))
        return {};
    return QStringLiteral("the link %1 belongs to %2, neither this station's user nor root; it is not followed")
        .arg(link, userNameOf(linkStatus.st_uid));
}

QStringList partsOf(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

bool isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

QString userNameOf(uid_t uid)
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

LinkFollowing followLinksForWriting(const QString &path)
{
    QStringList pending = partsOf(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
    QString resolved; // "" is the root; never ends in "/"
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u".")
            continue;
        if (part == u"..") {
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString candidate = resolved + u'/' + part;
        struct stat status = {};
        if (::lstat(QFile::encodeName(candidate).constData(), &status) != 0) {
            resolved = (QStringList{candidate} + pending).join(u'/');
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = candidate;
            continue;
        }
        const QString refusal = refusalOf(candidate, status);
        if (!refusal.isEmpty())
            return {{}, refusal};
        const QString target = readLink(candidate);
        if (target.isEmpty())
            return {{}, QStringLiteral("the link %1 cannot be read: %2").arg(candidate, systemText(errno))};
        if (++links > kMaxLinks)
            return {{}, QStringLiteral("the link %1 cannot be followed: %2").arg(candidate, systemText(ELOOP))};
        if (QDir::isAbsolutePath(target))
            resolved.clear();
        pending = partsOf(target) + pending;
    }
    return {resolved.isEmpty() ? QStringLiteral("/") : resolved, {}};
}
