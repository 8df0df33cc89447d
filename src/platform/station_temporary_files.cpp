#include "platform/station_temporary_files.h"

#include "platform/platform_log.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <climits>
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

// A hidden name that ends in the mark and six random characters.
bool markedName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+~vemra-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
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
    int removed = 0;
    QDirIterator entries(folder, {QStringLiteral(".*") + kMark + QStringLiteral("*")},
                         QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!markedName(entries.fileName()) || inUse(path))
            continue;
        // lstat: a link carrying the mark is not the station's file.
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)
            || status.st_uid != ::getuid() || now - status.st_mtime < staleSeconds)
            continue;
        if (QFile::remove(path)) {
            ++removed;
            qCInfo(lcPlatform, "Removed the leftover temporary file %s", qUtf8Printable(path));
        } else {
            qCWarning(lcPlatform, "Cannot remove the leftover temporary file %s", qUtf8Printable(path));
        }
    }
    return removed;
}

void removeStaleTemporaryFilesNowAndThen(const QString &folder)
{
    const QString normal = normalPath(folder);
    const auto now = std::chrono::steady_clock::now();
    {
        QMutexLocker lock(&g_sweptMutex);
        const auto last = g_swept.constFind(normal);
        if (last != g_swept.cend() && now - *last < kSweepInterval)
            return;
        g_swept.insert(normal, now);
    }
    removeStaleTemporaryFiles(folder);
}

void removeStaleTemporaryFilesAtStart()
{
    const QString data = productFolder() + QStringLiteral("/VLOKData");
    for (const QString &folder : {productFolder(), data, data + QStringLiteral("/TopluGonderi"),
                                  data + QStringLiteral("/Rapor"), data + QStringLiteral("/Ekran"),
                                  QFileInfo(FileSettingsStore::defaultFilePath()).absolutePath()})
        removeStaleTemporaryFiles(folder);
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
