#include "platform/station_temporary_files.h"

#include "platform/platform_log.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kMark("~vemra-");

QMutex g_inUseMutex;
QSet<QString> g_inUse;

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
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' + purpose + kMark
           + QStringLiteral("XXXXXX");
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
