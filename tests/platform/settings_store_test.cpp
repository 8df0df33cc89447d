#include "platform/registry.h"
#include "platform/registry_settings.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The process's settings in a file of a temporary folder.
class FileSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Vemra-Lok/settings.ini"));
        installSettingsStore(std::make_unique<FileSettingsStore>(m_path));
    }
    void TearDown() override { installSettingsStore(std::make_unique<MemorySettingsStore>()); }

    // A folder where the file should be: no user, root included, can read it
    // as a file.
    void makeUnreadable() { ASSERT_TRUE(QDir().mkpath(m_path)); }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(FileSettings, ReadableFileHasNoReadProblem)
{
    EXPECT_TRUE(settingsReadProblem().isEmpty()) << "a missing file is a fresh profile";
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("2"));
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("dil")), QStringLiteral("2"));
    EXPECT_TRUE(settingsReadProblem().isEmpty());
}

TEST_F(FileSettings, UnreadableFileReadsAsEmptyValuesAndIsNamed)
{
    makeUnreadable();
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("Dil")), QString());
    const MainBarSettings bar = readMainBarSettings();
    EXPECT_EQ(bar.com, QStringLiteral("COM1"));
    EXPECT_EQ(bar.dil, 0);
    EXPECT_EQ(readMaxKanalFrame(), 32);

    const QString problem = settingsReadProblem();
    EXPECT_TRUE(problem.contains(m_path)) << problem.toStdString();

    EXPECT_THROW(WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("1")), std::runtime_error);
    EXPECT_TRUE(QFileInfo(m_path).isDir()) << "a write never replaces what could not be read";
}
