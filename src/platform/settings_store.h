#pragma once

#include "platform/file_refusal.h"
#include "platform/ini_file_cache.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// The per-user settings that the registry key "Vemra-Lok" held on Windows:
// named string values below a key. Every implementation is safe to call from
// any thread.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored text, or an empty string when the key or the value is absent
    // or the store cannot be read. Never throws.
    virtual QString read(const QString &key, const QString &name) const = 0;
    // Creates the key when needed. Throws std::runtime_error when the value
    // cannot be stored.
    virtual void write(const QString &key, const QString &name, const QString &value) = 0;
    // Why the stored values cannot be read now (naming the file and the
    // reason), or an empty text when they can.
    virtual QString readProblem() const { return {}; }
};

// Values held in memory only: for tests and for a station without a writable
// configuration folder.
class MemorySettingsStore final : public SettingsStore
{
public:
    QString read(const QString &key, const QString &name) const override;
    void write(const QString &key, const QString &name, const QString &value) override;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_values;
};

// Values kept in one INI file that only its owner may read (0600 on every
// save), one section per key. Names compare without regard to case, as the registry's did. A file
// that exists but cannot be read reads as empty values (said once in the
// log); a write never replaces it.
class FileSettingsStore final : public SettingsStore
{
public:
    explicit FileSettingsStore(QString filePath);

    QString read(const QString &key, const QString &name) const override;
    void write(const QString &key, const QString &name, const QString &value) override;
    QString readProblem() const override;

    const QString &filePath() const { return m_filePath; }

    // An existing file loses the permissions of its group and of others (a
    // file an older version left readable), and its folder the write
    // permission of others. A failure is logged, never thrown.
    void makeFilePrivate() const;

    // "<configuration folder>/Vemra-Lok/settings.ini" of the current user.
    static QString defaultFilePath();

private:
    // Why the file at the path is not the station's to use (another user's
    // file, or his link or folder on the way); empty when it is. Looked at
    // again whenever the file's stamp changes. Called with m_mutex held.
    FileRefusal refusalOfFile() const;

    mutable QMutex m_mutex;
    QString m_filePath;
    mutable bool m_readProblemLogged = false;
    mutable std::optional<FileStamp> m_checkedStamp;
    mutable FileRefusal m_refusal;
};

// The store that the whole process uses. Until one is installed the process
// uses a FileSettingsStore at its default path.
SettingsStore &settingsStore();
void installSettingsStore(std::unique_ptr<SettingsStore> store);

// The readProblem() of the process's store: empty when the settings can be
// read. The program asks it at start to tell the operator that the settings
// file cannot be read (every setting then takes its default).
QString settingsReadProblem();

// makeFilePrivate() of the process's store when it is a file. The start
// calls it with the tightening of the database files.
void makeSettingsFilePrivate();
