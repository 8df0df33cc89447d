/*
 * Checks how FileReplacement and replaceFileContents replace a file, and how abandoned temporary
 * files are swept away. A replacement is built, written and committed; until the commit the older
 * file stays readable, and destruction without a commit removes the temporary file. Several tests
 * compare the folder's whole listing, hidden names included, so that a stray file fails them. The
 * sweep tests set modification times back, because age counts beside name and owner. A write also
 * sweeps its folder, but not again for a while, so the order of writes within a test matters.
 */
#include "platform/file_replacement.h"
#include "platform/station_temporary_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/station_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString pathIn(const QString &name) const { return m_dir.filePath(name); }

    // Writes with a plain QFile and not with a replacement, so preparing files neither sweeps the
    // folder nor uses up its turn.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so comparing with non-empty bytes also
        // shows that the file exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static mode_t modeOf(const QString &path)
    {
        // stat follows links, so a link gives the mode of its target.
        struct stat status = {};
        ::stat(QFile::encodeName(path).constData(), &status);
        return status.st_mode & 07777;
    }

    // A file last written `minutes` ago.
    static void age(const QString &path, int minutes)
    {
        // ReadWrite opens the file without cutting it, so its bytes stay. Call this after the last
        // write, as a later write would make the file fresh again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutes),
                                     QFileDevice::FileModificationTime));
    }

    QStringList entries() const
    {
        // Temporary names begin with a dot, so Hidden is needed to see them. System is needed for
        // links that lead to no file, as in the test with the loop.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }

    QTemporaryDir m_dir;
};

TEST_F(FileReplacementTest, ReplacesAWholeFileLargerThanAnyBufferAndLeavesNothingElse)
{
    const QString path = pathIn(QStringLiteral("out.csv"));
    writeFile(path, "older");
    // 3 MiB and 17 bytes make 3145745, which is no multiple of a usual buffer size. The different
    // last byte would show a lost or misplaced tail.
    QByteArray bytes(3 * 1024 * 1024 + 17, 'x');
    bytes.back() = 'z';
    {
        FileReplacement file(path);
        EXPECT_TRUE(QFileInfo(file.temporaryPath()).fileName().startsWith(QStringLiteral(".out.csv.part~vemra-")));
        EXPECT_EQ(bytesOf(path), QByteArray("older")) << "nothing replaced before the commit";
        // Two writes, of 1000 and 3144745 bytes, have to join without a gap.
        file.write(QByteArrayView(bytes).first(1000));
        file.write(QByteArrayView(bytes).sliced(1000));
        file.commit();
    }
    EXPECT_EQ(bytesOf(path), bytes);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("out.csv")});
}

TEST_F(FileReplacementTest, DestroyedBeforeTheCommitLeavesTheOlderFileAndNoTemporaryFile)
{
    const QString path = pathIn(QStringLiteral("out.json"));
    writeFile(path, "older");
    {
        // The block ends the life of the replacement without a commit, so the destructor has run
        // before the checks.
        FileReplacement file(path);
        file.write("new bytes");
    }
    EXPECT_EQ(bytesOf(path), QByteArray("older"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("out.json")});
}

TEST_F(FileReplacementTest, SeekGoesBackToFillInEarlierBytes)
{
    const QString path = pathIn(QStringLiteral("a.zip"));
    FileReplacement file(path);
    file.write("....tail");
    // Eight bytes are written, then the first four again. The position afterwards is 4, yet the
    // commit has to keep all eight bytes and must not cut the file at the position.
    file.seek(0);
    file.write("head");
    EXPECT_EQ(file.position(), 4);
    file.commit();
    EXPECT_EQ(bytesOf(path), QByteArray("headtail"));
}

TEST_F(FileReplacementTest, KeepsThePermissionsOfTheFileItReplacesOrMakesItPrivate)
{
    const QString shared = pathIn(QStringLiteral("shared.ini"));
    writeFile(shared, "a");
    // Set explicitly, because the mode that writeFile leaves depends on the umask of the test run.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    replaceFileContents(shared, "b");
    EXPECT_EQ(modeOf(shared), mode_t(0640));

    const QString secret = pathIn(QStringLiteral("settings.ini"));
    writeFile(secret, "DbPassword=x");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0644), 0);
    // OwnerOnly overrides the 0644 of the older file. The call for new.ini below shows the same
    // with no older file to start from.
    replaceFileContents(secret, "DbPassword=y", FileAccess::OwnerOnly);
    EXPECT_EQ(modeOf(secret), mode_t(0600));
    replaceFileContents(pathIn(QStringLiteral("new.ini")), "k", FileAccess::OwnerOnly);
    EXPECT_EQ(modeOf(pathIn(QStringLiteral("new.ini"))), mode_t(0600));
}

TEST_F(FileReplacementTest, ALinkStaysALinkToTheReplacedFile)
{
    const QString target = pathIn(QStringLiteral("real.ini"));
    const QString link = pathIn(QStringLiteral("link.ini"));
    writeFile(target, "older");
    // A rename onto link.ini itself would put a plain file in place of the link, so the
    // replacement has to work on the path the link leads to.
    ASSERT_TRUE(QFile::link(target, link));
    replaceFileContents(link, "newer");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(target), QByteArray("newer"));
}

TEST_F(FileReplacementTest, ALoopOfLinksIsRefusedWithTheSystemsReason)
{
    const QString first = pathIn(QStringLiteral("l1"));
    const QString second = pathIn(QStringLiteral("l2"));
    // The second name does not exist yet at this point. A link may be made before its target, and
    // the next line closes the loop.
    ASSERT_TRUE(QFile::link(second, first));
    ASSERT_TRUE(QFile::link(first, second));
    try {
        replaceFileContents(first, "bytes");
        ADD_FAILURE() << "a loop of links was written through";
    } catch (const FileReplaceError &error) {
        EXPECT_TRUE(error.message().contains(first)) << error.what();
        // The expected ending is taken from strerror, so the check does not depend on the wording
        // used by the system.
        EXPECT_TRUE(error.reason().endsWith(QString::fromLocal8Bit(std::strerror(ELOOP)))) << error.what();
    }
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("l1"), QStringLiteral("l2")}));
}

TEST_F(FileReplacementTest, AWriteIntoAFolderRemovesOnlyTheStationsOwnStaleTemporaryFiles)
{
    const QStringList stale{QStringLiteral(".out.XLSX.sheet~vemra-Ab3x9Q"), QStringLiteral(".out.XLSX.part~vemra-0aZ9zz")};
    const QStringList kept{
        QStringLiteral(".out.csv.part~vemra-fresh1"),  // written a moment ago: perhaps still in use
        QStringLiteral(".out.XLSX.sheet.Ab3x9Q"),      // not the station's mark
        QStringLiteral("out.part~vemra-Ab3x9Q"),        // not hidden
        QStringLiteral(".out.part~vemra-Ab3x9Qx"),      // more than the six characters
        QStringLiteral("readme.txt"),
    };
    for (const QString &name : stale + kept) {
        writeFile(pathIn(name), "left");
        // The first kept name matches in every other way, so only its recent time saves it. The
        // others are as old as the stale files, so only the form of their names can save them.
        if (name != kept.first())
            age(pathIn(name), 10);
    }
    ASSERT_TRUE(QDir().mkpath(pathIn(QStringLiteral(".dir.part~vemra-Ab3x9Q"))));
    ASSERT_TRUE(QDir().mkpath(pathIn(QStringLiteral("sub"))));
    writeFile(pathIn(QStringLiteral("sub/.x.part~vemra-Ab3x9Q")), "below");
    age(pathIn(QStringLiteral("sub/.x.part~vemra-Ab3x9Q")), 10);
    // A marked link to an old file (only a link's own status says it is no
    // file of the station), and a marked file of another user.
    const QString elsewhere = pathIn(QStringLiteral("sub/old.xlsx"));
    writeFile(elsewhere, "another file");
    age(elsewhere, 10);
    const QString markedLink = pathIn(QStringLiteral(".out.XLSX.part~vemra-L1nk00"));
    ASSERT_TRUE(QFile::link(elsewhere, markedLink));
    // UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW changes the link and not
    // its target. Link and target are then both ten minutes old, so age cannot be what saves the
    // link.
    const timespec old[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(markedLink).constData(), old, AT_SYMLINK_NOFOLLOW), 0);
    const QString othersFile = pathIn(QStringLiteral(".out.XLSX.part~vemra-Other1"));
    writeFile(othersFile, "another user's");
    age(othersFile, 10);
    const bool asRoot = ::geteuid() == 0;
    // Only root can give a file away. In any other run the file stays the tester's own and counts
    // as a stale file of the station, so it is expected in the listing for root only.
    if (asRoot) {
        ASSERT_EQ(::chown(QFile::encodeName(othersFile).constData(), 65534, 65534), 0);
    }
    const QString inUse = pathIn(QStringLiteral(".long.xlsx.sheet~vemra-InUse1"));
    writeFile(inUse, "an export still writing");
    age(inUse, 10);
    // The file is old and correctly marked, so only this claim keeps it. The object has to live
    // past the write below, which starts the sweep.
    const TemporaryFileInUse claim(inUse);

    // The first replacement in this folder during the test, so the folder's turn for a sweep is
    // still due.
    replaceFileContents(pathIn(QStringLiteral("out.XLSX")), "next export");

    QStringList expected = kept;
    expected << QStringLiteral(".dir.part~vemra-Ab3x9Q") << QStringLiteral("sub")
             << QStringLiteral(".long.xlsx.sheet~vemra-InUse1") << QStringLiteral("out.XLSX")
             << QStringLiteral(".out.XLSX.part~vemra-L1nk00");
    if (asRoot)
        expected << QStringLiteral(".out.XLSX.part~vemra-Other1");
    // The names were appended in no particular order, while entries() lists them by name.
    expected.sort();
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(QFileInfo::exists(pathIn(QStringLiteral("sub/.x.part~vemra-Ab3x9Q")))) << "only the folder itself";
}

TEST_F(FileReplacementTest, AFolderIsSweptAtMostOnceInAWhile)
{
    // Uses up the folder's turn before the stale file exists, so the next write here finds nothing
    // due.
    replaceFileContents(pathIn(QStringLiteral("first.xls")), "swept now");
    const QString stale = pathIn(QStringLiteral(".out.xls.part~vemra-Later1"));
    writeFile(stale, "left");
    age(stale, 10);

    replaceFileContents(pathIn(QStringLiteral("second.xls")), "not swept again");
    EXPECT_TRUE(QFileInfo::exists(stale)) << "the folder was swept a moment ago";

    ASSERT_TRUE(QDir().mkpath(pathIn(QStringLiteral("other"))));
    const QString otherStale = pathIn(QStringLiteral("other/.out.xls.part~vemra-Later2"));
    writeFile(otherStale, "left");
    age(otherStale, 10);
    replaceFileContents(pathIn(QStringLiteral("other/third.xls")), "another folder");
    EXPECT_FALSE(QFileInfo::exists(otherStale)) << "each folder has its own turn";
    // A direct call is not held back by the recent sweep. It counts 1 for the file in this folder,
    // and the one in the folder below was removed by the write there.
    EXPECT_EQ(removeStaleTemporaryFiles(m_dir.path()), 1) << "the sweep itself still finds it";
}

TEST_F(FileReplacementTest, ANameNearTheLongestAFileSystemTakesStillGetsATemporaryFile)
{
    // 110 Turkish letters of two bytes each and a stamp: 246 bytes.
    const QString name = QString(110, QChar(0x015F)) + QStringLiteral("_20240315_101112_0001.xlsx");
    // The letters take 220 bytes and the rest 26. A temporary name holding all of it would need 1
    // for the dot, 246, 6 for ".sheet", 7 for "~vemra-" and 6 for the ending: 266 bytes, above the
    // limit of 255 checked below.
    ASSERT_EQ(QFile::encodeName(name).size(), 246);
    const QString path = pathIn(name);
    {
        FileReplacement file(path, FileAccess::KeepExisting, QStringLiteral("sheet"));
        const QString temporary = QFileInfo(file.temporaryPath()).fileName();
        EXPECT_LE(QFile::encodeName(temporary).size(), 255);
        EXPECT_TRUE(temporary.startsWith(u'.' + name.left(100))) << "recognisable by its target";
        // Each of these letters takes two bytes. A cut between them would leave half a letter,
        // which decodes to the replacement character.
        EXPECT_FALSE(temporary.contains(QChar(QChar::ReplacementCharacter)));
        file.write("bytes");
        file.commit();
    }
    EXPECT_EQ(bytesOf(path), QByteArray("bytes"));

    // The template ends in a placeholder; six letters and digits put there give a name like that
    // of a real leftover.
    const QString stale = QString(stationTemporaryTemplate(path, QStringLiteral("part"))).replace(
        QStringLiteral("XXXXXX"), QStringLiteral("q1W2e3"));
    writeFile(stale, "left");
    age(stale, 10);
    EXPECT_EQ(removeStaleTemporaryFiles(m_dir.path()), 1) << "the sweep knows a shortened name";
}

TEST_F(FileReplacementTest, TheNamesCarryTheMarkThatTheSweepLooksFor)
{
    const QString nameTemplate = stationTemporaryTemplate(pathIn(QStringLiteral("a b.xlsx")), QStringLiteral("sheet"));
    // The space and the inner dot of the target's name stay as they are. This ties the template to
    // the pattern that the sweep tests spell out by hand.
    EXPECT_EQ(QFileInfo(nameTemplate).fileName(), QStringLiteral(".a b.xlsx.sheet~vemra-XXXXXX"));
    EXPECT_EQ(QFileInfo(nameTemplate).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    const QString stale = QString(nameTemplate).replace(QStringLiteral("XXXXXX"), QStringLiteral("q1W2e3"));
    writeFile(stale, "left");
    // Six minutes are enough for the sweep to take a file, so raising the age limit above that
    // would fail here.
    age(stale, 6);
    EXPECT_EQ(removeStaleTemporaryFiles(m_dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
}

class StationLeftoversAtStart : public StationFixture
{
};

TEST_F(StationLeftoversAtStart, TheStartSweepsTheStationsOwnFolders)
{
    const QString data = productPath() + QStringLiteral("/VLOKData");
    const QStringList folders{productPath(), data, data + QStringLiteral("/TopluGonderi"),
                              data + QStringLiteral("/Rapor"), data + QStringLiteral("/Ekran")};
    for (const QString &folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        // Both files in each folder get the same age, so what separates the one that goes from the
        // one that stays is the station's mark.
        const QString stale = folder + QStringLiteral("/.out.xlsx.part~vemra-St4le1");
        const QString other = folder + QStringLiteral("/.out.xlsx.Xyz123");
        for (const QString &path : {stale, other}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(QFileInfo::exists(stale));
    }

    removeStaleTemporaryFilesAtStart();

    for (const QString &folder : folders) {
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.out.xlsx.part~vemra-St4le1"))) << folder.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/.out.xlsx.Xyz123"))) << folder.toStdString();
    }

    // The start's sweep is the folders' sweep: the readings that follow do
    // not look through them again.
    const QString later = data + QStringLiteral("/.out.xlsx.part~vemra-L4ter1");
    // Made after the start's sweep, marked and already old. It can outlast the write below only if
    // that sweep used up the turn of this folder.
    QFile file(later);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    file.close();
    replaceFileContents(data + QStringLiteral("/reading.xls"), "after the start");
    EXPECT_TRUE(QFileInfo::exists(later)) << "swept again at the first reading";
}

} // namespace
