/*
 * Keeps settings as strings under a key and a name, in memory or in an INI file, behind one store
 * for the whole process. The file store checks who owns its file before using it and remembers the
 * verdict until the file's stamp changes. Its reads turn a refused or unreadable file into empty
 * strings and a single warning, while its writes throw. One mutex guards the choice of the store,
 * and each store has another for its own data.
 */
#include "platform/settings_store.h"

#include "platform/ini_file.h"
#include "platform/ini_file_cache.h"
#include "platform/owner_only_file.h"
#include "platform/platform_log.h"
#include "platform/station_folder_checks.h"
#include "platform/station_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString memoryKey(const QString &key, const QString &name)
{
    // Folding makes "Com" and "COM" one entry, and the line break keeps key "ab" with name "c"
    // apart from key "a" with name "bc".
    return key.toCaseFolded() + QLatin1Char('\n') + name.toCaseFolded();
}

QMutex g_storeMutex;
std::unique_ptr<SettingsStore> g_store;

} // namespace

QString MemorySettingsStore::read(const QString &key, const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(memoryKey(key, name));
}

void MemorySettingsStore::write(const QString &key, const QString &name, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(memoryKey(key, name), value);
}

FileSettingsStore::FileSettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString FileSettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Vemra-Lok/settings.ini");
}

// Call with m_mutex held, since this const method updates the remembered stamp and verdict.
FileRefusal FileSettingsStore::refusalOfFile() const
{
    const std::optional<FileStamp> stamp = fileStampOf(m_filePath);
    // Without a stamp the check runs each time: two missing stamps compare equal, which says
    // nothing about what is at the path now.
    if (stamp != m_checkedStamp || !stamp) {
        m_refusal = foreignStationFileReason(m_filePath);
        m_checkedStamp = stamp;
    }
    return m_refusal;
}

QString FileSettingsStore::read(const QString &key, const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    // A missing file is normal before the first write, so it gives an empty string without a
    // warning.
    if (!QFileInfo::exists(m_filePath))
        return {};
    // Another user's file is never read: it could choose the database key.
    if (const FileRefusal refusal = refusalOfFile(); !refusal.isEmpty()) {
        // Refusals and read errors share this flag, so a store warns once in its life, even if the
        // problem changes.
        if (!m_readProblemLogged) {
            m_readProblemLogged = true;
            qCWarning(lcPlatform, "The settings file is not used, every setting takes its default: %s",
                      qUtf8Printable(refusal.text()));
        }
        return {};
    }
    try {
        return readIniFileCached(m_filePath).readString(key, name, QString());
    } catch (const std::runtime_error &error) {
        if (!m_readProblemLogged) {
            m_readProblemLogged = true;
            qCWarning(lcPlatform, "The settings file cannot be read, every setting takes its default: %s",
                      error.what());
        }
        return {};
    }
}

QString FileSettingsStore::readProblem() const
{
    QMutexLocker lock(&m_mutex);
    if (!QFileInfo::exists(m_filePath))
        return {};
    if (const FileRefusal refusal = refusalOfFile(); !refusal.isEmpty())
        return refusal.text();
    try {
        // Constructing the object is the whole test: it throws when the file cannot be read, and
        // the object itself is not needed.
        IniFile ini(m_filePath);
        return {};
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
}

void FileSettingsStore::write(const QString &key, const QString &name, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    const QFileInfo info(m_filePath);
    // The folder must exist before the file can be saved in it. An exception here or at the
    // refusal below comes before the file is opened for writing, so its contents stay as they
    // were.
    if (const QString reason = makeStationFolder(info.absolutePath(), FolderAccess::OwnerOnly); !reason.isEmpty())
        throw std::runtime_error("Cannot create the settings folder " + info.absolutePath().toStdString() + ": "
                                 + reason.toStdString());
    // Nothing of another user's file is taken over into the station's.
    if (const FileRefusal refusal = refusalOfFile(); !refusal.isEmpty())
        throw std::runtime_error("Cannot write " + m_filePath.toStdString() + ": " + refusal.text().toStdString());
    // The store may hold the database key: only its owner may read it, from
    // the first byte written and on every save.
    IniFile(m_filePath, FileAccess::OwnerOnly).writeString(key, name, value); // saves at once
}

void FileSettingsStore::makeFilePrivate() const
{
    QMutexLocker lock(&m_mutex);
    // The folder is treated even when there is no file yet, so that a file made later lies in a
    // folder already restricted.
    removeOthersWriteFromFolder(QFileInfo(m_filePath).absolutePath());
    // ensureOwnerOnlyFile would create a missing file, so without this return a station with no
    // settings would get an empty one.
    if (!QFileInfo::exists(m_filePath))
        return;
    try {
        // RefusedFileError derives from std::runtime_error, so its handler must come first, or a
        // refusal would be logged as a file readable by others.
        ensureOwnerOnlyFile(m_filePath);
    } catch (const RefusedFileError &error) {
        qCWarning(lcPlatform, "The settings file is not used: %s", error.what());
    } catch (const std::runtime_error &error) {
        qCWarning(lcPlatform, "The settings file stays readable by others: %s", error.what());
    }
}

SettingsStore &settingsStore()
{
    // The lock covers the pointer only; the store returned is used after it is released and relies
    // on its own mutex.
    QMutexLocker lock(&g_storeMutex);
    if (!g_store)
        g_store = std::make_unique<FileSettingsStore>(FileSettingsStore::defaultFilePath());
    return *g_store;
}

// The former store is destroyed here, so no reference from settingsStore() may still be in use.
// Installing null brings back the default file store at the next call.
void installSettingsStore(std::unique_ptr<SettingsStore> store)
{
    QMutexLocker lock(&g_storeMutex);
    g_store = std::move(store);
}

QString settingsReadProblem()
{
    return settingsStore().readProblem();
}

void makeSettingsFilePrivate()
{
    // A store of another kind has no file to protect, so the cast gives null and nothing happens.
    if (const auto *file = dynamic_cast<const FileSettingsStore *>(&settingsStore()))
        file->makeFilePrivate();
}
