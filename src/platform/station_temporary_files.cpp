#include "platform/station_temporary_files.h"

#include "platform/link_following.h"
#include "platform/link_free_folder.h"
#include "platform/platform_log.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kMark("~vemra-");

// The longest file name (in bytes) the usual file systems take.
constexpr qsizetype kLongestFileName = NAME_MAX;

QMutex g_inUseMutex;
QSet<QString> g_inUse;

// When this process last swept each folder.
QMutex g_sweptMutex;
QHash<QString, std::chrono::steady_clock::time_point> g_swept;

QString normalPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool inUse(const QString &path)
{
    const QString normal = normalPath(path);
    QMutexLocker lock(&g_inUseMutex);
    return g_inUse.contains(normal);
}

bool isRandomCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A hidden name that ends in the mark and six random characters, with at
// least one character of the target's name between the dot and the mark.
// Looked at byte by byte: a folder of many files is swept in one pass over
// its names, and most of them are not the station's temporary files.
bool markedName(std::string_view name)
{
    constexpr std::string_view mark = "~vemra-";
    constexpr size_t randomLength = 6;
    if (name.size() < 2 + mark.size() + randomLength || name.front() != '.')
        return false;
    const std::string_view random = name.substr(name.size() - randomLength);
    return name.substr(name.size() - randomLength - mark.size(), mark.size()) == mark
           && std::all_of(random.begin(), random.end(), isRandomCharacter);
}

// Notes that the folder was swept now; false when it was swept less than
// kSweepInterval ago (nothing noted then).
bool noteSweep(const QString &folder)
{
    const QString normal = normalPath(folder);
    const auto now = std::chrono::steady_clock::now();
    QMutexLocker lock(&g_sweptMutex);
    const auto last = g_swept.constFind(normal);
    if (last != g_swept.cend() && now - *last < kSweepInterval)
        return false;
    g_swept.insert(normal, now);
    return true;
}

} // namespace

QString stationTemporaryTemplate(const QString &targetPath, const QString &purpose)
{
    const QFileInfo target(targetPath);
    const QString tail = u'.' + purpose + kMark + QStringLiteral("XXXXXX");
    // A target name near the longest the file system takes is cut short (by
    // whole characters): the random characters keep the name unique.
    QString name = target.fileName();
    const qsizetype room = kLongestFileName - 1 - QFile::encodeName(tail).size();
    while (!name.isEmpty() && QFile::encodeName(name).size() > room)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return target.absolutePath() + QStringLiteral("/.") + name + tail;
}

int removeStaleTemporaryFiles(const QString &folder)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 staleSeconds = std::chrono::seconds(kStaleTemporaryAge).count();
    // Never through another user's link: the sweep removes files.
    const LinkFollowing followed = followLinksForWriting(folder);
    int error = 0;
    Descriptor readable = followed.refusal.isEmpty() ? openLinkFreeFolderForReading(followed.path, error) : Descriptor();
    DIR *entries = readable.isValid() ? ::fdopendir(readable.get()) : nullptr;
    if (!entries)
        return 0;
    readable.release(); // closedir closes it
    const int fd = ::dirfd(entries);
    int removed = 0;
    while (const dirent *entry = ::readdir(entries)) {
        if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) || !markedName(entry->d_name))
            continue;
        const QString path = folder + u'/' + QFile::decodeName(entry->d_name);
        if (inUse(path))
            continue;
        // Not following a link: a link carrying the mark is not the
        // station's file.
        struct stat status = {};
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
            || status.st_uid != ::getuid() || now - status.st_mtime < staleSeconds)
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0) {
            ++removed;
            qCInfo(lcPlatform, "Removed the leftover temporary file %s", qUtf8Printable(path));
        } else {
            qCWarning(lcPlatform, "Cannot remove the leftover temporary file %s", qUtf8Printable(path));
        }
    }
    ::closedir(entries);
    return removed;
}

void removeStaleTemporaryFilesNowAndThen(const QString &folder)
{
    if (noteSweep(folder))
        removeStaleTemporaryFiles(folder);
}

void removeStaleTemporaryFilesAtStart()
{
    const QString data = dataFolder();
    for (const QString &folder : {productFolder(), data, data + QStringLiteral("/TopluGonderi"),
                                  data + QStringLiteral("/Rapor"), data + QStringLiteral("/Ekran"),
                                  QFileInfo(FileSettingsStore::defaultFilePath()).absolutePath()}) {
        noteSweep(folder);
        removeStaleTemporaryFiles(folder);
    }
}

TemporaryFileInUse::TemporaryFileInUse(const QString &path)
{
    claim(path);
}

TemporaryFileInUse::~TemporaryFileInUse()
{
    if (m_path.isEmpty())
        return;
    QMutexLocker lock(&g_inUseMutex);
    g_inUse.remove(m_path);
}

void TemporaryFileInUse::claim(const QString &path)
{
    QMutexLocker lock(&g_inUseMutex);
    if (!m_path.isEmpty())
        g_inUse.remove(m_path);
    m_path = normalPath(path);
    g_inUse.insert(m_path);
}
