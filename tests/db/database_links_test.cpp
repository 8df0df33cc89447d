// The database among other local users: SQLite opens the database and its
// journal files by name, and none of them is opened through a link that
// another user ("nobody", in a child process) planted.

#include "db/database.h"

#include "support/child_process_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Which file is replaced by a link, and the journal mode in which SQLite uses that file: "-wal"
// and "-shm" belong to WAL, "-journal" to DELETE. An empty suffix means the database file itself.
struct DatabaseLinkCase
{
    const char *name;
    const char *suffix; // of the file nobody links
    const char *journalMode;
};

// Lets the test framework print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const DatabaseLinkCase &c, std::ostream *out)
{
    *out << c.name;
}

class DatabaseLinksOfOtherUsers : public ::testing::TestWithParam<DatabaseLinkCase>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root dropping to nobody";
        ASSERT_TRUE(m_dir.isValid());
        // QTemporaryDir makes its directory for the owner alone; the other user must be able to
        // pass through it to reach the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        // A product folder an older install left open to everybody.
        m_folder = m_dir.filePath(QStringLiteral("Vemra-Lok"));
        m_private = m_dir.filePath(QStringLiteral("private"));
        ASSERT_TRUE(QDir().mkpath(m_folder) && QDir().mkpath(m_private));
        // Set with chmod because the mode given at creation is cut by the umask. Write access for
        // everybody is what lets "nobody" plant a link here.
        ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), 0777), 0);
        // Closed to "nobody", so a file that appears in it can only have been made by this process
        // following the link.
        ASSERT_EQ(::chmod(QFile::encodeName(m_private).constData(), 0700), 0);
    }

    ConnectionParams params() const
    {
        ConnectionParams params;
        params.path = m_folder + QStringLiteral("/kivodb32.dbz");
        params.journalMode = QString::fromLatin1(GetParam().journalMode);
        return params;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_private;
};

TEST_P(DatabaseLinksOfOtherUsers, TheDatabaseIsNotOpenedAndNothingIsMadeBehindTheLink)
{
    const QString link = params().path + QString::fromLatin1(GetParam().suffix);
    const QString target = m_private + QStringLiteral("/made");
    // Made in the child so that the link belongs to "nobody". Its target does not exist, so
    // opening the link for writing would create the file.
    const ChildOutcome planted = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        if (!QFile::link(target, link))
            throw std::runtime_error("symlink failed");
    });
    ASSERT_TRUE(planted.exited && !planted.threw) << planted.message.toStdString();

    // The writes belong inside the try as well: a journal file may be needed only at the first
    // change, so the refusal can come later than the open.
    try {
        Database db = Database::open(params());
        db.exec("CREATE TABLE T (Id INTEGER PRIMARY KEY)");
        db.exec("INSERT INTO T (Id) VALUES (1)");
        ADD_FAILURE() << "the database was opened through the link";
    } catch (const DbError &error) {
        // The message has to tell an operator which link is in the way and whose it is.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(link)) << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("nobody"))) << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(target)) << "a file was made behind nobody's link";
    // The refusal leaves the link in place; it is neither deleted nor replaced by a file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(Files, DatabaseLinksOfOtherUsers,
                         ::testing::Values(DatabaseLinkCase{"DatabaseFile", "", "WAL"},
                                           DatabaseLinkCase{"WriteAheadJournal", "-wal", "WAL"},
                                           DatabaseLinkCase{"SharedMemory", "-shm", "WAL"},
                                           DatabaseLinkCase{"RollbackJournal", "-journal", "DELETE"}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(DatabaseLinks, TheStationsOwnLinkToItsDatabaseIsFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real.db"));
    const QString link = dir.filePath(QStringLiteral("kivodb32.dbz"));
    // The same kind of dangling link, but made by the user who opens the database, so it is
    // followed and real.db is created behind it.
    ASSERT_TRUE(QFile::link(real, link));
    ConnectionParams params;
    params.path = link;
    params.journalMode = QStringLiteral("WAL");
    {
        Database db = Database::open(params);
        db.exec("CREATE TABLE T (Id INTEGER PRIMARY KEY)");
    }
    // Read after the block has closed the database: in WAL mode changes can stay in the journal
    // until the last connection closes.
    EXPECT_GT(QFileInfo(real).size(), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace
