#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

// The per-user settings that the registry key "Vemra-Lok" held on Windows:
// named string values below a key. Every implementation is safe to call from
// any thread.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored text, or an empty string when the key or the value is absent.
    virtual QString read(const QString &key, const QString &name) const = 0;
    // Creates the key when needed. Throws std::runtime_error when the value
    // cannot be stored.
    virtual void write(const QString &key, const QString &name, const QString &value) = 0;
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

// Values kept in one INI file that only its owner may read, one section per
// key. Names compare without regard to case, as the registry's did.
class FileSettingsStore final : public SettingsStore
{
public:
    explicit FileSettingsStore(QString filePath);

    QString read(const QString &key, const QString &name) const override;
    void write(const QString &key, const QString &name, const QString &value) override;

    const QString &filePath() const { return m_filePath; }

    // "<configuration folder>/Vemra-Lok/settings.ini" of the current user.
    static QString defaultFilePath();

private:
    mutable QMutex m_mutex;
    QString m_filePath;
};

// The store that the whole process uses. Until one is installed the process
// uses a FileSettingsStore at its default path.
SettingsStore &settingsStore();
void installSettingsStore(std::unique_ptr<SettingsStore> store);
