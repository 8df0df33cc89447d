/*
 * Hands out parsed INI files from a map keyed by path, each kept with the stamp its file had when
 * it was read. A lookup takes the stamp first and parses only when it differs from the kept one.
 * The lock covers the map alone and not the parsing, so two threads may parse the same file at
 * once, and the later insert stands.
 */
#include "platform/ini_file_cache.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <optional>

namespace {

struct CachedIni
{
    FileStamp stamp;
    IniFile ini;
};

// A file read sooner than this after its last change is read again next time.
constexpr qint64 kSettledNs = 100'000'000;

QMutex cacheLock;
QHash<QString, CachedIni> cache; // guarded by cacheLock

qint64 nanoseconds(const timespec &time)
{
    return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

qint64 nowNs()
{
    // The wall clock, because file times are given in it.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace

std::optional<FileStamp> fileStampOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileStamp{nanoseconds(status.st_mtim), nanoseconds(status.st_ctim), static_cast<qint64>(status.st_size),
                     static_cast<quint64>(status.st_ino), static_cast<quint64>(status.st_dev)};
}

bool hasSettled(const FileStamp &stamp)
{
    // The later time counts, as a modification time can be set back. A change 40 ms ago has not
    // settled; neither has a time in the future, whose difference is negative.
    return nowNs() - std::max(stamp.modifiedNs, stamp.changedNs) >= kSettledNs;
}

IniFile readIniFileCached(const QString &path)
{
    const std::optional<FileStamp> before = fileStampOf(path);
    if (!before)
        return IniFile(path);
    {
        QMutexLocker locker(&cacheLock);
        const auto cached = cache.constFind(path);
        // Copied while the lock is held, so another thread's insert cannot replace the entry
        // midway.
        if (cached != cache.constEnd() && cached->stamp == *before)
            return cached->ini;
    }
    IniFile ini(path);
    // Kept only when the file stood still while it was read and had settled.
    const std::optional<FileStamp> after = fileStampOf(path);
    if (after && *after == *before && hasSettled(*before)) {
        QMutexLocker locker(&cacheLock);
        cache.insert(path, CachedIni{*before, ini});
    }
    return ini;
}
