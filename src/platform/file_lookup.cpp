#include "platform/file_lookup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {

// The plain files of one folder as last listed, by case-folded name (the
// first in name order wins), with the folder's modification time then.
struct FolderListing
{
    qint64 folderModifiedMs = 0;
    qint64 listedAtMs = 0;
    QHash<QString, QString> byFoldedName;
};

// A listing taken this soon after the folder changed may miss a change that
// follows within the same tick of the file system's clock: it is not kept.
constexpr qint64 kSettledMs = 100;

// The folder's modification time in milliseconds since the epoch, read as
// the file system keeps it (no time-zone work: a lookup runs per index
// line); -1 when it is not a folder that can be read.
qint64 folderModifiedMs(const QString &folder)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

QMutex listingsLock;
QHash<QString, FolderListing> listings; // guarded by listingsLock

FolderListing listFolder(const QDir &dir, qint64 modifiedMs)
{
    FolderListing listing;
    listing.folderModifiedMs = modifiedMs;
    listing.listedAtMs = QDateTime::currentMSecsSinceEpoch();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        const QString folded = entry.toCaseFolded();
        if (!listing.byFoldedName.contains(folded))
            listing.byFoldedName.insert(folded, entry);
    }
    return listing;
}

// The name in `folder` that matches `fileName` ignoring case, from the
// folder's listing, which is read again only when the folder has changed
// since (a file added, removed or renamed moves its modification time).
QString matchingName(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    const qint64 modifiedMs = folderModifiedMs(dir.path());
    if (modifiedMs < 0)
        return QString();
    const QString key = dir.absolutePath();
    const QString folded = fileName.toCaseFolded();

    QMutexLocker locker(&listingsLock);
    auto cached = listings.constFind(key);
    if (cached != listings.constEnd() && cached->folderModifiedMs == modifiedMs)
        return cached->byFoldedName.value(folded);
    locker.unlock();

    FolderListing listing = listFolder(dir, modifiedMs);
    const QString name = listing.byFoldedName.value(folded);
    if (listing.listedAtMs - modifiedMs >= kSettledMs) {
        locker.relock();
        listings.insert(key, std::move(listing));
    }
    return name;
}

} // namespace

bool isPlainFileName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
           && !fileName.contains(u'/') && !fileName.contains(u'\\') && !fileName.contains(QChar(0));
}

QString findFileIgnoringCase(const QString &folder, const QString &fileName)
{
    if (!isPlainFileName(fileName))
        return QString();
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    const QString entry = matchingName(folder, fileName);
    if (entry.isEmpty() || !QFileInfo(dir.filePath(entry)).isFile())
        return QString();
    return dir.filePath(entry);
}
