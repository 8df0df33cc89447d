// A start whose database cannot be written (a full disk, a disk that fails,
// a folder mounted read-only or without write permission) is told as such,
// without the advice for a damaged file to move it away.

#include "app/start_failure_texts.h"
#include "db/database.h"
#include "db/tf_dm.h"

#include "platform/shared_folders.h"
#include "platform/station_folder_checks.h"

#include "support/child_process_writes.h"
#include "support/station_fixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace {

const char *const kMoveAway[] = {"başka bir klasöre taşıyın", "move it to another folder", "verschieben"};

bool advisesMovingAway(const QString &text)
{
    for (const char *advice : kMoveAway) {
        if (text.contains(QString::fromUtf8(advice)))
            return true;
    }
    return false;
}

enum class Told { Disk, Folder, Damaged };

struct FailureCase
{
    const char *name;
    int code;
    // The folder's condition at the start, or none.
    const char *folder;
    Told told;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

const char *const kReadOnly = "the folder /srv/Vemra-Lok cannot be written: Read-only file system";
const char *const kNoPermission = "the folder /srv/Vemra-Lok cannot be written: Permission denied";

class StartFailureKinds : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(StartFailureKinds, TheTextFitsWhatFailed)
{
    const FailureCase &c = GetParam();
    const QString reason = QStringLiteral("/srv/Vemra-Lok/kivodb32.dbz: the reason");
    const QString folder = c.folder ? QString::fromUtf8(c.folder) : QString();
    for (int dil = 0; dil <= 2; ++dil) {
        const QString text = startDatabaseFailureText(DbError(reason.toStdString(), c.code), folder, dil);
        EXPECT_TRUE(text.contains(reason)) << dil;
        if (!folder.isEmpty()) {
            EXPECT_EQ(text.contains(folder), c.told == Told::Folder) << dil;
        }
        EXPECT_EQ(advisesMovingAway(text), c.told == Told::Damaged) << dil << ' ' << text.toStdString();
        EXPECT_EQ(text == diskFailureText(reason, dil), c.told == Told::Disk) << dil;
        EXPECT_EQ(text == folderFailureText(folder + u'\n' + reason, dil), c.told == Told::Folder) << dil;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, StartFailureKinds,
                         ::testing::Values(FailureCase{"Full", SQLITE_FULL, nullptr, Told::Disk},
                                           FailureCase{"WriteFailed", SQLITE_IOERR_WRITE, nullptr, Told::Disk},
                                           FailureCase{"InputOutput", SQLITE_IOERR, nullptr, Told::Disk},
                                           FailureCase{"NotADatabase", SQLITE_NOTADB, nullptr, Told::Damaged},
                                           FailureCase{"Damaged", SQLITE_CORRUPT, nullptr, Told::Damaged},
                                           FailureCase{"CannotOpen", SQLITE_CANTOPEN, nullptr, Told::Damaged},
                                           FailureCase{"CannotOpenInAReadOnlyFolder", SQLITE_CANTOPEN, kReadOnly,
                                                       Told::Folder},
                                           FailureCase{"ReadOnlyFileInAReadOnlyFolder", SQLITE_READONLY, kReadOnly,
                                                       Told::Folder},
                                           FailureCase{"NotMadeInAFolderWithoutPermission", 0, kNoPermission,
                                                       Told::Folder},
                                           FailureCase{"FullDiskWhateverTheFolder", SQLITE_FULL, kReadOnly,
                                                       Told::Disk}),
                         [](const auto &param) { return std::string(param.param.name); });

class StartOnAFullDisk : public StationFixture
{
};

TEST_F(StartOnAFullDisk, ADatabaseThatCannotBeWrittenIsToldAsADiskFailure)
{
    // Files may not grow past 1 KiB in the child: the database's first pages
    // do not fit, as on a disk filled to the last byte.
    const ChildOutcome outcome = runInChild(
        ChildWriteLimit::FileSize,
        [] {
            try {
                TfDm dm;
            } catch (const DbError &error) {
                throw std::runtime_error(startDatabaseFailureText(error, QString(), 1).toStdString());
            }
        },
        1024);
    ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
    ASSERT_TRUE(outcome.threw) << "the start went through";
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("The disk of the database is full or fails to write.")))
        << outcome.message.toStdString();
    EXPECT_FALSE(advisesMovingAway(outcome.message)) << outcome.message.toStdString();
}

// How the documents folder cannot be written at a start.
enum class Unwritable {
    // `mount -o remount,ro`: a file system mounted read-only, the database
    // of an earlier start in it.
    ReadOnlyMount,
    // The same at a first start: no product folder yet, the documents
    // folder is named.
    FirstStartOnAReadOnlyMount,
    // A folder of the station's user without write permission (the user
    // played by nobody: root writes anyway), no database yet.
    NoPermission,
};

struct UnwritableCase
{
    const char *name;
    Unwritable how;
    const char *systemText;
};

class StartOnAnUnwritableFolder : public StationFixture, public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(StartOnAnUnwritableFolder, TheFoldersConditionIsNamedInEveryLanguage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting and playing another user need root";
    const UnwritableCase c = GetParam();
    const QString product = productPath();
    const QByteArray docs = QFile::encodeName(docsFolder());
    const bool mounted = c.how != Unwritable::NoPermission;
    QString named = product;
    if (c.how == Unwritable::ReadOnlyMount) {
        TfDm earlierStart;
    } else if (c.how == Unwritable::FirstStartOnAReadOnlyMount) {
        ASSERT_TRUE(QDir(product).removeRecursively());
        named = docsFolder();
    } else {
        ASSERT_EQ(::chmod(docs.constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(product).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(product).constData(), 0555), 0);
    }
    const ChildOutcome outcome = runInChild(
        mounted ? ChildWriteLimit::PrivateMounts : ChildWriteLimit::NoRootOverride, [&] {
            if (mounted
                && (::mount(docs.constData(), docs.constData(), nullptr, MS_BIND, nullptr) != 0
                    || ::mount(nullptr, docs.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
                throw std::runtime_error("cannot mount");
            try {
                TfDm dm;
            } catch (const DbError &error) {
                QStringList texts;
                for (int dil = 0; dil <= 2; ++dil)
                    texts << startDatabaseFailureText(error, unwritableFolderReason(productFolder()), dil);
                throw std::runtime_error(texts.join(QStringLiteral("\n--\n")).toStdString());
            }
        });
    ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
    ASSERT_TRUE(outcome.threw) << "the start went through";
    const QString &text = outcome.message;
    EXPECT_TRUE(text.contains(QStringLiteral("the folder %1 cannot be written: %2").arg(named, QString::fromUtf8(c.systemText))))
        << text.toStdString();
    for (const char *heading : {"Veritabanının klasörüne yazılamıyor.", "The folder of the database cannot be written.",
                                "In den Ordner der Datenbank kann nicht geschrieben werden."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading << '\n' << text.toStdString();
    EXPECT_FALSE(advisesMovingAway(text)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, StartOnAnUnwritableFolder,
                         ::testing::Values(UnwritableCase{"ReadOnlyMount", Unwritable::ReadOnlyMount,
                                                          "Read-only file system"},
                                           UnwritableCase{"FirstStartOnAReadOnlyMount",
                                                          Unwritable::FirstStartOnAReadOnlyMount, "Read-only file system"},
                                           UnwritableCase{"NoPermission", Unwritable::NoPermission,
                                                          "Permission denied"}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
