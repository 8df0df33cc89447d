/*
 * Makes folders in a temporary directory and checks who may write in them: new ones must be closed
 * to others even under umask 000, existing ones keep their mode or lose just the write bit of
 * others, and links of another user are not followed. The modes are read back with stat, and a
 * child process without root's rights also tries the writes for real. That child is used only when
 * the tests run as root; without root the mode checks stand alone.
 */
#include "platform/settings_store.h"
#include "platform/station_folders.h"

#include "support/child_process_writes.h"
#include "support/scoped_umask.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The mask keeps the setuid, setgid and sticky bits besides the nine access bits, so 01777 and
// 0777 stay apart. The zeroed struct makes a failed stat give 0, a mode that no test expects.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    ::stat(encoded(path).constData(), &status);
    return status.st_mode & 07777;
}

class StationFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // QTemporaryDir makes its folder for the owner alone. Without passage for others the child
        // would already be stopped here, and the write checks would pass whatever the modes of the
        // folders below.
        ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), 0755), 0);
    }

    QString pathIn(const QString &name) const { return m_dir.filePath(name); }

    // Another user ("nobody") tries to put a file into each folder.
    static void expectNobodyCanWriteIn(const QStringList &folders)
    {
        // Becoming another user takes root, so without it there is nothing to try.
        if (::geteuid() != 0)
            return;
        const ChildOutcome outcome = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            // The exception carries the name of the first folder that took the file out of the
            // child. A refused open is the wanted result, whatever its errno.
            for (const QString &folder : folders) {
                const int fd = ::open(encoded(folder + QStringLiteral("/planted")).constData(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0)
                    throw std::runtime_error("wrote into " + folder.toStdString());
            }
        });
        // The child must have ended by itself before the lack of an exception proves that no
        // folder took the file.
        ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
        EXPECT_FALSE(outcome.threw) << outcome.message.toStdString();
    }

    QTemporaryDir m_dir;
};

TEST_F(StationFolders, FoldersMadeUnderUmask000AreNotWritableByOthers)
{
    // With umask 0 the system takes no bits away from a new folder, so the modes below are those
    // makeStationFolder chose. Under umask 022 a folder asked for with 0777 would come out as 0755
    // and hide a mistake.
    const ScopedUmask umask(0);
    const QString data = pathIn(QStringLiteral("docs/Vemra-Lok/VLOKData/123_Ana/1-TABLO"));
    const QString secrets = pathIn(QStringLiteral("config/Vemra-Lok"));
    // The result is the reason for a failure; an empty one means success.
    ASSERT_EQ(makeStationFolder(data), QString());
    ASSERT_EQ(makeStationFolder(secrets, FolderAccess::OwnerOnly), QString());

    // The folders made on the way count too. OwnerOnly closes just the last one: config gets 0775
    // and config/Vemra-Lok gets 0700.
    const QStringList made{pathIn(QStringLiteral("docs")), pathIn(QStringLiteral("docs/Vemra-Lok")),
                           pathIn(QStringLiteral("docs/Vemra-Lok/VLOKData")),
                           pathIn(QStringLiteral("docs/Vemra-Lok/VLOKData/123_Ana")), data,
                           pathIn(QStringLiteral("config"))};
    for (const QString &folder : made)
        EXPECT_EQ(modeOf(folder), mode_t(0775)) << folder.toStdString();
    EXPECT_EQ(modeOf(secrets), mode_t(0700));
    expectNobodyCanWriteIn(made + QStringList{secrets});
}

TEST_F(StationFolders, AnExistingFolderIsLeftAsItIs)
{
    const QString folder = pathIn(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The mode mkpath gives depends on the umask, so chmod sets the exact one to compare with
    // later.
    ASSERT_EQ(::chmod(encoded(folder).constData(), 01777), 0);
    // OwnerOnly applies to a folder the call makes. One that is already there is a success and
    // keeps its mode, even if it is wider than what was asked for.
    EXPECT_EQ(makeStationFolder(folder, FolderAccess::OwnerOnly), QString());
    EXPECT_EQ(modeOf(folder), mode_t(01777));
}

TEST_F(StationFolders, AFolderThatCannotBeMadeGivesTheSystemsReason)
{
    const QString file = pathIn(QStringLiteral("taken"));
    QFile taken(file);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    // A file in the way gives ENOTDIR both as the target and as a parent. For the target, mkdir
    // itself would report EEXIST, so the expected reason is not simply that call's errno.
    EXPECT_EQ(makeStationFolder(file), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_EQ(makeStationFolder(file + QStringLiteral("/below")), QString::fromLocal8Bit(std::strerror(ENOTDIR)));

    // Root is not held back by the missing write bit of 0555, so the refusal has to come from the
    // child. It hands the returned reason over as the text of its exception.
    if (::geteuid() == 0) {
        const QString readOnly = pathIn(QStringLiteral("readonly"));
        ASSERT_TRUE(QDir().mkpath(readOnly));
        ASSERT_EQ(::chmod(encoded(readOnly).constData(), 0555), 0);
        const ChildOutcome outcome = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            throw std::runtime_error(makeStationFolder(readOnly + QStringLiteral("/new")).toStdString());
        });
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.message, QString::fromLocal8Bit(std::strerror(EACCES)));
    }
}

TEST_F(StationFolders, TheWriteOfOthersIsTakenOffAnExistingFolder)
{
    const QString open = pathIn(QStringLiteral("open"));
    const QString sticky = pathIn(QStringLiteral("sticky"));
    // The two modes show that one bit goes and the rest stay: 0777 becomes 0775, and 01777 becomes
    // 01775 with its sticky bit kept.
    for (const auto &[folder, mode] : {std::pair{open, mode_t(0777)}, std::pair{sticky, mode_t(01777)}}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(encoded(folder).constData(), mode), 0);
        removeOthersWriteFromFolder(folder);
    }
    EXPECT_EQ(modeOf(open), mode_t(0775));
    EXPECT_EQ(modeOf(sticky), mode_t(01775));
    // A missing folder is passed over without an exception, and it must not be made by the call.
    removeOthersWriteFromFolder(pathIn(QStringLiteral("missing")));
    EXPECT_FALSE(QFileInfo::exists(pathIn(QStringLiteral("missing"))));
}

TEST_F(StationFolders, NothingIsMadeThroughAFolderLinkOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is played by root dropping to nobody";
    const QString shared = pathIn(QStringLiteral("shared"));
    const QString rootsFolder = pathIn(QStringLiteral("private"));
    // Anyone may put entries into shared, while private is closed to all but root. A folder that
    // turns up in private could therefore only have been made with root's rights.
    for (const auto &[folder, mode] : {std::pair{shared, mode_t(01777)}, std::pair{rootsFolder, mode_t(0700)}}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(encoded(folder).constData(), mode), 0);
    }
    const QString link = shared + QStringLiteral("/dl");
    // The child makes the link so that it belongs to nobody. One made by this process would belong
    // to root and be followed, as the end of the test shows.
    const ChildOutcome planted = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        if (::symlink(encoded(rootsFolder).constData(), encoded(link).constData()) != 0)
            throw std::runtime_error("symlink failed");
    });
    ASSERT_TRUE(planted.exited && !planted.threw) << planted.message.toStdString();

    // The link stands in the middle of the path with two missing folders below it. The call has to
    // stop at the link, before it makes the first of them.
    const QString reason = makeStationFolder(link + QStringLiteral("/deeper/deepest"));
    EXPECT_TRUE(reason.contains(link)) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("nobody"))) << reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(rootsFolder + QStringLiteral("/deeper"))) << "made behind the link";
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // The same target is reached through a link that this process owns, so the refusal above rests
    // on the link's owner and not on the target. This part comes last because it makes the very
    // folder whose absence was checked before.
    const QString own = shared + QStringLiteral("/own");
    ASSERT_TRUE(QFile::link(rootsFolder, own));
    EXPECT_EQ(makeStationFolder(own + QStringLiteral("/deeper")), QString()) << "the station's own link is followed";
    EXPECT_TRUE(QFileInfo(rootsFolder + QStringLiteral("/deeper")).isDir());
}

TEST_F(StationFolders, TheStartTakesTheWriteOfOthersOffTheDataFoldersItOwns)
{
    // Folders an older version made under umask 000.
    const QString docs = pathIn(QStringLiteral("docs"));
    // removeOthersWriteFromDataFolders takes no path and starts from VEMRALOK_DOCS, so the folders
    // here have to follow the layout it expects below that one.
    const QString data = docs + QStringLiteral("/Vemra-Lok/VLOKData");
    const QStringList own{data,
                          data + QStringLiteral("/12345678_Ana"),
                          data + QStringLiteral("/12345678_Ana/1-TABLO"),
                          data + QStringLiteral("/TopluGonderi"),
                          data + QStringLiteral("/Rapor"),
                          data + QStringLiteral("/Ekran")};
    for (const QString &folder : own) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(encoded(folder).constData(), 0777), 0);
    }
    // This folder lies outside the data folder and is tied to it only by the link planted below.
    // Its mode shows at the end whether the call went through that link.
    const QString elsewhere = pathIn(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::chmod(encoded(elsewhere).constData(), 0777), 0);
    const QString othersFolder = data + QStringLiteral("/87654321_Yan");
    // Giving a folder to another user takes root, as does the child that plants the link, so these
    // two cases are set up and checked under the same condition.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(othersFolder));
        ASSERT_EQ(::chmod(encoded(othersFolder).constData(), 0777), 0);
        ASSERT_EQ(::chown(encoded(othersFolder).constData(), 65534, 65534), 0);
        // nobody's link to a folder of the station, planted while VLOKData
        // was open to him.
        const QString link = data + QStringLiteral("/Baglanti");
        const ChildOutcome planted = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            if (::symlink(encoded(elsewhere).constData(), encoded(link).constData()) != 0)
                throw std::runtime_error("symlink failed");
        });
        ASSERT_TRUE(planted.exited && !planted.threw) << planted.message.toStdString();
    }

    // qgetenv gives an empty array both for an unset and for an empty variable, so either one ends
    // up unset after the call.
    const QByteArray previous = qgetenv("VEMRALOK_DOCS");
    qputenv("VEMRALOK_DOCS", QFile::encodeName(docs));
    removeOthersWriteFromDataFolders();
    if (previous.isEmpty())
        qunsetenv("VEMRALOK_DOCS");
    else
        qputenv("VEMRALOK_DOCS", previous);

    for (const QString &folder : own)
        EXPECT_EQ(modeOf(folder), mode_t(0775)) << folder.toStdString();
    expectNobodyCanWriteIn(own);
    EXPECT_EQ(modeOf(elsewhere), mode_t(0777)) << "a link in the data folder is not followed";
    if (::geteuid() == 0) {
        EXPECT_EQ(modeOf(othersFolder), mode_t(0777)) << "another user's folder is his to change";
    }
}

TEST_F(StationFolders, TheSettingsFolderIsMadePrivateUnderAnyUmask)
{
    // The store finds no folder at its path and has to make both folder and file. With umask 0
    // nothing else narrows the modes, so 0700 and 0600 are the store's own choice.
    const ScopedUmask umask(0);
    const QString folder = pathIn(QStringLiteral("config/Vemra-Lok"));
    FileSettingsStore store(folder + QStringLiteral("/settings.ini"));
    store.write(QStringLiteral("Software\\Vemra-Lok"), QStringLiteral("Dil"), QStringLiteral("1"));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(folder + QStringLiteral("/settings.ini")), mode_t(0600));
}

} // namespace
