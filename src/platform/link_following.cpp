/*
 * Resolves a path by hand, one part at a time, so that the owner of a link is checked before its
 * target is used. The parts still to visit wait in a list, and a link's target goes to the front
 * of it, so links inside a target meet the same check. The outcome is either a path or a refusal,
 * never both.
 */
#include "platform/link_following.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

QString readLink(const QString &link)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), buffer.data(), size_t(buffer.size()));
    return size < 0 ? QString() : QFile::decodeName(buffer.first(size));
}

LinkFollowing refusedAs(const FileRefusal &refused)
{
    return {{}, refused.text(), refused};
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
    return userNameOf(uid, 1);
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
            // "/srv/out" becomes "/srv" and "/srv" becomes "". At the root the search gives -1,
            // which is raised to 0, so ".." stays there.
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString candidate = resolved + u'/' + part;
        struct stat status = {};
        if (::lstat(QFile::encodeName(candidate).constData(), &status) != 0) {
            // The first part that cannot be examined, for whatever reason, ends the walk, and the
            // rest is joined on unexamined: "/srv/new" with "a" and "b" pending gives
            // "/srv/new/a/b".
            resolved = (QStringList{candidate} + pending).join(u'/');
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (!isTrustedOwner(status.st_uid))
            return refusedAs(foreignLinkRefusal(candidate, status.st_uid));
        const QString target = readLink(candidate);
        if (target.isEmpty())
            return refusedAs({FileRefusal::Kind::BrokenLink, candidate, status.st_uid, errno});
        // The 41st link is refused, which also ends a loop of links.
        if (++links > kMaxLinks)
            return refusedAs({FileRefusal::Kind::BrokenLink, candidate, status.st_uid, ELOOP});
        // A relative target goes on from the folder that holds the link, since `resolved` does not
        // yet contain the link's own name.
        if (QDir::isAbsolutePath(target))
            resolved.clear();
        pending = partsOf(target) + pending;
    }
    return {resolved.isEmpty() ? QStringLiteral("/") : resolved, {}, {}};
}
