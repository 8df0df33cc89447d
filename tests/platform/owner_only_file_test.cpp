// What the station keeps private (the database and its side files, the
// outbox, Mail.ini, the settings) is its own user's alone afterwards, without
// a set-ID bit; what another user put at the name is refused and left as it
// is.

#include "platform/owner_only_file.h"

#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// What stands at the name before.
enum class Found {
    Nothing,
    OwnFile,
    // A file another user made, or one whose owner he became.
    HisFile,
    // His link to a file of the station's user.
    HisLink,
    // The station's name in a folder of his.
    FileInHisFolder,
};

struct OwnerOnlyCase
{
    const char *name;
    Found found;
    mode_t mode;
    // The mode afterwards; 0: refused, the file as it was.
    mode_t after;
};

class OwnerOnlyFile : public ::testing::TestWithParam<OwnerOnlyCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), 0755), 0);
    }

    QTemporaryDir m_dir;
};

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    ::lstat(encoded(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST_P(OwnerOnlyFile, IsTheStationsAloneOrRefused)
{
    const OwnerOnlyCase c = GetParam();
    const bool another = c.found == Found::HisFile || c.found == Found::HisLink || c.found == Found::FileInHisFolder;
    if (another && ::geteuid() != 0)
        GTEST_SKIP() << "another user is played by root giving files to nobody";
    QString path = m_dir.filePath(QStringLiteral("Mail.ini"));
    const QString own = m_dir.filePath(QStringLiteral("own.ini"));
    switch (c.found) {
    case Found::Nothing:
        break;
    case Found::OwnFile:
    case Found::HisFile:
        writeFile(path, "[Smtp]\n", 0644);
        if (c.found == Found::HisFile) {
            ASSERT_EQ(::chown(encoded(path).constData(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(encoded(path).constData(), c.mode), 0);
        break;
    case Found::HisLink:
        writeFile(own, "[Smtp]\n", c.mode);
        ASSERT_EQ(::symlink(encoded(own).constData(), encoded(path).constData()), 0);
        ASSERT_EQ(::lchown(encoded(path).constData(), kNobody, kNobody), 0);
        break;
    case Found::FileInHisFolder: {
        const QString his = m_dir.filePath(QStringLiteral("his"));
        ASSERT_TRUE(QDir().mkpath(his));
        path = his + QStringLiteral("/Mail.ini");
        writeFile(path, "[Smtp]\n", c.mode);
        ASSERT_EQ(::chown(encoded(his).constData(), kNobody, kNobody), 0);
        break;
    }
    }

    if (c.after == 0) {
        try {
            ensureOwnerOnlyFile(path);
            ADD_FAILURE() << "another user's file was taken";
        } catch (const RefusedFileError &error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(path)) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("nobody"))) << text.toStdString();
        }
        EXPECT_EQ(c.found == Found::HisLink ? modeOf(own) : modeOf(path), c.mode);
        EXPECT_EQ(bytesOf(path), QByteArray("[Smtp]\n"));
        return;
    }
    ensureOwnerOnlyFile(path);
    EXPECT_EQ(modeOf(path), c.after);
    struct stat status = {};
    ASSERT_EQ(::lstat(encoded(path).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnerOnlyFile,
    ::testing::Values(OwnerOnlyCase{"Missing", Found::Nothing, 0, 0600},
                      OwnerOnlyCase{"OwnReadableByAll", Found::OwnFile, 0644, 0600},
                      OwnerOnlyCase{"OwnWithSetIdBits", Found::OwnFile, 06640, 0600},
                      OwnerOnlyCase{"OwnStickyAndWritableByAll", Found::OwnFile, 01666, 0600},
                      OwnerOnlyCase{"OwnAlreadyPrivate", Found::OwnFile, 0600, 0600},
                      OwnerOnlyCase{"HisWithSetIdBits", Found::HisFile, 06600, 0},
                      OwnerOnlyCase{"HisPrivate", Found::HisFile, 0600, 0},
                      OwnerOnlyCase{"HisLinkToOurs", Found::HisLink, 0644, 0},
                      OwnerOnlyCase{"OursInHisFolder", Found::FileInHisFolder, 0644, 0}),
    [](const auto &param) { return std::string(param.param.name); });
