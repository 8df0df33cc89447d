#include "platform/registry.h"
#include "platform/registry_settings.h"
#include "platform/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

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

// A value read once is kept, yet an edit of the file from outside (another
// copy of the program, an operator) is read at the next call, even one of
// the same size that put the old modification time back.
TEST_F(FileSettings, EditFromOutsideIsReadAfterAnEarlierRead)
{
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("2"));
    QThread::msleep(150); // past the moment within which a fresh change is not kept
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("Dil")), QStringLiteral("2"));
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("Dil")), QStringLiteral("2"));

    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    QByteArray text = file.readAll();
    ASSERT_TRUE(text.contains("Dil=2"));
    text.replace("Dil=2", "Dil=3");
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(text), text.size());
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("Dil")), QStringLiteral("3"));
}
