// The file replacement among other local users: another user ("nobody", in a
// child process) can neither read a temporary file nor redirect a write
// through a link it planted.

#include "platform/file_replacement.h"

#include "support/child_process_writes.h"
#include "support/scoped_umask.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The owner that plantLink expects on a link made by the child. It also serves as the group id
// where folders are handed over with chown.
constexpr uid_t kNobody = 65534;

mode_t modeOf(const QString &path)
{
    // The status starts zeroed, so a path that cannot be read gives mode 0. lstat reports on a
    // link itself and not on its target. The mask 07777 keeps the set-ID and sticky bits beside
    // the permissions, which the set-ID tests need.
    struct stat status = {};
    ::lstat(encoded(path).constData(), &status);
    return status.st_mode & 07777;
}

// What another user reads of a file: throws with the bytes when it can open
// it, so that the parent sees them.
void readAsAnotherUser(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY);
    // A refused open is the outcome the privacy test hopes for, so it returns quietly and the
    // parent sees no throw.
    if (fd < 0)
        return;
    char buffer[256] = {};
    const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    // Throws after every successful open, even when no byte came back, so data still held in a
    // buffer cannot hide a file that others may open.
    throw std::runtime_error("read: " + std::string(buffer, size > 0 ? size_t(size) : 0));
}

// The test process stays root and plays the station, while a child started with NoRootOverride
// plays nobody. All paths lie below one temporary folder that goes away with the fixture.
class OtherUsersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root dropping to nobody";
        // QTemporaryDir makes its folder for the owner alone. Without the chmod below, nobody
        // could not even reach the files, and a temporary file he cannot read would prove nothing.
        ASSERT_TRUE(m_dir.isValid());
        // Other users may pass through the test's folder, as through /tmp.
        ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), 0755), 0);
    }

    QString pathIn(const QString &name) const { return m_dir.filePath(name); }

    QString makeFolder(const QString &name, mode_t mode) const
    {
        const QString path = pathIn(name);
        EXPECT_TRUE(QDir().mkpath(path));
        // The mode given at creation is cut by the umask, but chmod is not, so a request for 01777
        // arrives in full.
        EXPECT_EQ(::chmod(encoded(path).constData(), mode), 0);
        return path;
    }

    QTemporaryDir m_dir;
};

// ---- a temporary file is private until its bytes are written --------------

struct PrivacyCase
{
    const char *name;
    int olderMode; // -1: no older file
    FileAccess access;
    mode_t umask;
    // The permissions expected after the commit. A new file gets 0666 less the umask, so 022 gives
    // 0644 and 0 gives 0666. An older file hands on its permission bits, and OwnerOnly gives 0600
    // whatever was there.
    mode_t finalMode;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const PrivacyCase &c, std::ostream *out)
{
    *out << c.name;
}

class TemporaryFilePrivacy : public OtherUsersTest, public ::testing::WithParamInterface<PrivacyCase>
{
};

TEST_P(TemporaryFilePrivacy, AnotherUserReadsNoByteOfItAndTheFileGetsItsPermissionsAtTheCommit)
{
    const PrivacyCase &c = GetParam();
    // Set before any file is made and held past the commit, because the final mode of a new file
    // depends on it.
    const ScopedUmask umask(c.umask);
    const QString path = pathIn(QStringLiteral("Mail.ini"));
    if (c.olderMode >= 0)
        writeFile(path, "[Mail]\r\n", mode_t(c.olderMode));

    FileReplacement file(path, c.access);
    file.write("ServerPassword=gizli-parola\r\n");
    // The child looks between the write and the commit, while the bytes exist under the temporary
    // name only. Even in the cases that end as 0644 or 0666 the open has to fail here, so the
    // wider mode may be given no earlier than the commit.
    const ChildOutcome watcher =
        runInChild(ChildWriteLimit::NoRootOverride, [&] { readAsAnotherUser(file.temporaryPath()); });
    // A child that did not exit normally has shown nothing about the read, so this is asserted
    // before the missing throw is taken as a result.
    ASSERT_TRUE(watcher.exited) << watcher.message.toStdString();
    EXPECT_FALSE(watcher.threw) << "another user read the temporary file: " << watcher.message.toStdString();
    file.commit();

    EXPECT_EQ(modeOf(path), c.finalMode);
    EXPECT_EQ(bytesOf(path), QByteArray("ServerPassword=gizli-parola\r\n"));
}

// OlderGroupFile runs with umask 0, where a new file would get 0666, so its 0640 can come only
// from the older file. In the last two cases the extra bits are dropped and the rest is kept:
// 06755 becomes 0755, and 01640 becomes 0640.
INSTANTIATE_TEST_SUITE_P(
    Files, TemporaryFilePrivacy,
    ::testing::Values(PrivacyCase{"NewFile", -1, FileAccess::KeepExisting, 022, 0644},
                      PrivacyCase{"NewFileUnderUmask000", -1, FileAccess::KeepExisting, 0, 0666},
                      PrivacyCase{"OlderPrivateFile", 0600, FileAccess::KeepExisting, 022, 0600},
                      PrivacyCase{"OlderSharedFile", 0644, FileAccess::KeepExisting, 022, 0644},
                      PrivacyCase{"OlderGroupFile", 0640, FileAccess::KeepExisting, 0, 0640},
                      PrivacyCase{"OwnerOnlyOverASharedFile", 0644, FileAccess::OwnerOnly, 022, 0600},
                      PrivacyCase{"OlderSetIdFileKeepsOnlyItsPermissions", 06755, FileAccess::KeepExisting, 022, 0755},
                      PrivacyCase{"OlderStickyFileKeepsOnlyItsPermissions", 01640, FileAccess::KeepExisting, 022, 0640}),
    [](const auto &param) { return std::string(param.param.name); });

// ---- links ------------------------------------------------------------------

// A sticky folder everybody may write (like /tmp), a private folder with a
// file of the station's user in it, and a leftover temporary file there that
// only a sweep of that folder would remove.
class LinksOfOtherUsers : public OtherUsersTest
{
protected:
    void SetUp() override
    {
        OtherUsersTest::SetUp();
        // GTEST_SKIP in the base returned from the base's SetUp only, so this one has to stop by
        // itself before it builds anything.
        if (IsSkipped())
            return;
        // The sticky bit lets everybody create entries here, while an entry may be renamed or
        // removed only by its owner, the folder's owner or root.
        m_shared = makeFolder(QStringLiteral("shared"), 01777);
        // Nobody cannot enter this folder himself, so a change in it would have to come from the
        // station writing through his link.
        m_private = makeFolder(QStringLiteral("private"), 0700);
        m_secret = m_private + QStringLiteral("/secret");
        writeFile(m_secret, "root only", 0600);
        // The name carries the station's mark and six final characters, and the time is set an
        // hour back below. A sweep of this folder would therefore take it, and its survival shows
        // that none ran.
        m_leftover = m_private + QStringLiteral("/.secret.part~vemra-Old123");
        writeFile(m_leftover, "left", 0600);
        QFile leftover(m_leftover);
        ASSERT_TRUE(leftover.open(QIODevice::ReadWrite));
        ASSERT_TRUE(leftover.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    // A link made by "nobody".
    static void plantLink(const QString &target, const QString &link)
    {
        // The link has to be made in the child, since its owner is what decides between following
        // and refusing it.
        const ChildOutcome planted = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            if (::symlink(encoded(target).constData(), encoded(link).constData()) != 0)
                throw std::runtime_error("symlink failed");
        });
        ASSERT_TRUE(planted.exited && !planted.threw) << planted.message.toStdString();
        // lstat reads the owner of the link and not of its target, and it also works for a link
        // that dangles.
        struct stat status = {};
        ASSERT_EQ(::lstat(encoded(link).constData(), &status), 0);
        ASSERT_EQ(status.st_uid, kNobody);
    }

    // The write through `path` is refused naming `link` and nobody; nothing
    // changed behind the link, and the sweep never ran there.
    void expectRefused(const QString &path, const QString &link)
    {
        // The two arguments are the same when the file name itself is the link. They differ for a
        // chain or a link in place of a folder, and then the message has to name both the path
        // asked for and the link that stopped it.
        try {
            replaceFileContents(path, "1;2;3\r\n");
            ADD_FAILURE() << "the write went through the link";
        } catch (const FileReplaceError &error) {
            EXPECT_TRUE(error.message().contains(path)) << error.what();
            EXPECT_TRUE(error.message().contains(link)) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("nobody"))) << error.what();
        }
        EXPECT_EQ(bytesOf(m_secret), QByteArray("root only"));
        EXPECT_EQ(modeOf(m_secret), mode_t(0600));
        EXPECT_TRUE(QFileInfo::exists(m_leftover)) << "no sweep in a folder reached through a refused link";
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays as it was";
        // This matters for the callers whose link points to private/made. For the others the name
        // was never in play and the check simply holds.
        EXPECT_FALSE(QFileInfo::exists(m_private + QStringLiteral("/made"))) << "a dangling link creates nothing";
    }

    QString m_shared;
    QString m_private;
    QString m_secret;
    QString m_leftover;
};

TEST_F(LinksOfOtherUsers, ALinkOfAnotherUserInAStickySharedFolderIsRefusedAndItsTargetKept)
{
    const QString link = m_shared + QStringLiteral("/Export.CSV");
    plantLink(m_secret, link);
    expectRefused(link, link);
}

TEST_F(LinksOfOtherUsers, ADanglingLinkOfAnotherUserCreatesNothing)
{
    const QString link = m_shared + QStringLiteral("/Export.CSV");
    plantLink(m_private + QStringLiteral("/made"), link);
    expectRefused(link, link);
}

TEST_F(LinksOfOtherUsers, AChainThroughALinkOfAnotherUserIsRefused)
{
    const QString planted = m_shared + QStringLiteral("/planted");
    plantLink(m_secret, planted);
    // The chain is Export.CSV, then shared/planted, then private/secret. The first link is root's
    // own and lies in a folder nobody cannot write, so the refusal has to come from the second
    // one.
    const QString own = pathIn(QStringLiteral("Export.CSV"));
    ASSERT_TRUE(QFile::link(planted, own));
    expectRefused(own, planted);
}

TEST_F(LinksOfOtherUsers, AFolderOfAnotherUserReachedThroughItsLinkIsRefused)
{
    const QString link = m_shared + QStringLiteral("/exports");
    plantLink(m_private, link);
    // The last part of this path is a regular file of root's, and the link stands in place of its
    // folder. A look at the last name alone would miss it.
    expectRefused(link + QStringLiteral("/secret"), link);
}

TEST_F(LinksOfOtherUsers, NoSweepRemovesAnythingThroughAFolderLinkOfAnotherUser)
{
    const QString link = m_shared + QStringLiteral("/exports");
    plantLink(m_private, link);
    EXPECT_EQ(removeStaleTemporaryFiles(link), 0);
    EXPECT_TRUE(QFileInfo::exists(m_leftover));
    // The second half is the control: the same folder reached through root's link gives 1. The 0
    // above therefore came from the owner of the link and not from a lack of anything to sweep.
    const QString own = m_shared + QStringLiteral("/own");
    ASSERT_TRUE(QFile::link(m_private, own));
    EXPECT_EQ(removeStaleTemporaryFiles(own), 1) << "the station's own link is followed";
    EXPECT_FALSE(QFileInfo::exists(m_leftover));
}

TEST_F(LinksOfOtherUsers, TheStationsOwnLinkInTheSharedFolderIsFollowed)
{
    const QString link = m_shared + QStringLiteral("/Export.CSV");
    // The place, name and target are those of the refused case; only the owner of the link
    // differs.
    ASSERT_TRUE(QFile::link(m_secret, link));
    replaceFileContents(link, "1;2;3\r\n");
    EXPECT_EQ(bytesOf(m_secret), QByteArray("1;2;3\r\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// A folder where nobody's link may lie: his own folder inside the sticky
// shared folder (a dated export folder he made before the station did), or a
// team folder root:nogroup 2775 that he may write as a member of its group.
enum class LinkFolder { HisOwnInASharedFolder, AGroupFolder };

struct FolderLinkCase
{
    const char *name;
    LinkFolder folder;
    bool dangling; // the link names a file that does not exist yet
};

void PrintTo(const FolderLinkCase &c, std::ostream *out)
{
    *out << c.name;
}

// Neither folder has the sticky bit, so a refusal that relied on finding that bit would not cover
// these cases. The set-up of the base class stays in use for the link's target and for the checks
// in expectRefused.
class LinksInFoldersOthersCannotWrite : public LinksOfOtherUsers, public ::testing::WithParamInterface<FolderLinkCase>
{
protected:
    QString folderWithTheLink()
    {
        if (GetParam().folder == LinkFolder::AGroupFolder) {
            const QString team = makeFolder(QStringLiteral("team"), 0775);
            // Root keeps the folder and only the group changes, so nobody's right to plant a link
            // here comes from the group's write bit. The set-group-ID bit added next passes the
            // group on to new entries.
            EXPECT_EQ(::chown(encoded(team).constData(), 0, kNobody), 0);
            EXPECT_EQ(::chmod(encoded(team).constData(), 02775), 0);
            return team;
        }
        const QString his = m_shared + QStringLiteral("/exp_20260101");
        const ChildOutcome made = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            // Made in the child so that nobody owns the folder. Mode 0755 gives no other ordinary
            // user the right to create entries in it.
            if (::mkdir(encoded(his).constData(), 0755) != 0)
                throw std::runtime_error("mkdir failed");
        });
        EXPECT_TRUE(made.exited && !made.threw) << made.message.toStdString();
        return his;
    }
};

TEST_P(LinksInFoldersOthersCannotWrite, ALinkOfAnotherUserIsRefusedWhateverTheFoldersMode)
{
    const QString link = folderWithTheLink() + QStringLiteral("/Export.CSV");
    // private/made does not exist, so the dangling cases would show a refusal that came too late
    // by the file it created.
    plantLink(GetParam().dangling ? m_private + QStringLiteral("/made") : m_secret, link);
    expectRefused(link, link);
}

INSTANTIATE_TEST_SUITE_P(Folders, LinksInFoldersOthersCannotWrite,
                         ::testing::Values(FolderLinkCase{"HisFolderInAStickySharedFolder",
                                                          LinkFolder::HisOwnInASharedFolder, false},
                                           FolderLinkCase{"HisFolderDanglingLink", LinkFolder::HisOwnInASharedFolder, true},
                                           FolderLinkCase{"GroupFolder2775", LinkFolder::AGroupFolder, false},
                                           FolderLinkCase{"GroupFolderDanglingLink", LinkFolder::AGroupFolder, true}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(LinksOfOtherUsers, ALinkOfRootIsFollowedByAStationOfAnotherUser)
{
    // The station runs as nobody here: root's link is trusted like its own.
    const QString nobodys = makeFolder(QStringLiteral("nobodys"), 0755);
    // The target does not exist yet, so nobody must be able to create files in its folder. The
    // link itself is made by root, in the shared folder.
    ASSERT_EQ(::chown(encoded(nobodys).constData(), kNobody, kNobody), 0);
    const QString target = nobodys + QStringLiteral("/target.csv");
    const QString link = m_shared + QStringLiteral("/Export.CSV");
    ASSERT_TRUE(QFile::link(target, link));
    const ChildOutcome wrote = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        try {
            replaceFileContents(link, "1;2;3\r\n");
        } catch (const FileReplaceError &error) {
            // Passes on the message of the refusal, so that a failure in the parent shows why the
            // child could not write.
            throw std::runtime_error(error.message().toStdString());
        }
    });
    ASSERT_TRUE(wrote.exited) << wrote.message.toStdString();
    EXPECT_FALSE(wrote.threw) << wrote.message.toStdString();
    EXPECT_EQ(bytesOf(target), QByteArray("1;2;3\r\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(LinksOfOtherUsers, APlantedSetIdFileGivesNoneOfItsModeToTheNewFile)
{
    const QString path = m_shared + QStringLiteral("/Export.CSV");
    const ChildOutcome planted = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        // O_EXCL makes sure that the file is new and nobody's own. Its mode is set with fchmod, as
        // the mode given to open would be cut by the umask and might not come out as 06777.
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::fchmod(fd, 06777) != 0)
            throw std::runtime_error("planting failed");
        ::close(fd);
    });
    ASSERT_TRUE(planted.exited && !planted.threw) << planted.message.toStdString();
    ASSERT_EQ(modeOf(path), mode_t(06777));

    // In the OlderSetIdFile case the older file is root's, and 06755 still gives 0755. Here it
    // belongs to nobody and gives nothing: dropping only the set-ID bits would leave 0777, while
    // the expected mode is that of a new file, 0666 less 022, which is 0644.
    const ScopedUmask umask(022);
    replaceFileContents(path, "1;2;3\r\n");
    struct stat status = {};
    ASSERT_EQ(::lstat(encoded(path).constData(), &status), 0);
    // Root as owner shows that a new file took the name, rather than the bytes being written into
    // the one nobody made.
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0644)) << "the mode of a new file, no set-ID bit, no write for others";
    EXPECT_EQ(bytesOf(path), QByteArray("1;2;3\r\n"));
}

TEST_F(LinksOfOtherUsers, AChainOfLinksIsFollowedToItsEndAndEveryLinkStays)
{
    const QString second = m_shared + QStringLiteral("/l2");
    const QString first = pathIn(QStringLiteral("l1"));
    // The chain is l1, then shared/l2, then ../private/secret. Taken from the folder of l2 the
    // last step reaches private/secret; taken from the folder of l1 it would leave the test's
    // folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("../private/secret"), second)); // relative to its own folder
    ASSERT_TRUE(QFile::link(second, first));
    replaceFileContents(first, "1;2;3\r\n");
    EXPECT_EQ(bytesOf(m_secret), QByteArray("1;2;3\r\n"));
    EXPECT_TRUE(QFileInfo(first).isSymLink());
    EXPECT_TRUE(QFileInfo(second).isSymLink());
}

TEST_F(LinksOfOtherUsers, APermittedDanglingLinkCreatesItsTarget)
{
    const QString link = m_shared + QStringLiteral("/Export.CSV");
    const QString made = m_private + QStringLiteral("/made");
    // The link is made while its target is still missing. It is the same target as in the refused
    // dangling cases, but root owns the link, so the write creates the file there.
    ASSERT_TRUE(QFile::link(made, link));
    {
        // The mask covers just the write that creates the file, so the 0644 expected below does
        // not depend on the environment of the test run.
        const ScopedUmask umask(022);
        replaceFileContents(link, "1;2;3\r\n");
    }
    EXPECT_EQ(bytesOf(made), QByteArray("1;2;3\r\n"));
    EXPECT_EQ(modeOf(made), mode_t(0644));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace
