// A start whose database cannot be written (a full disk, a disk that fails,
// a folder mounted read-only or without write permission), or whose files
// another user holds, is told as such, without the advice for a damaged file
// to move it away.

#include "app/start_failure_texts.h"
#include "db/database.h"
#include "db/tf_dm.h"

#include "platform/shared_folders.h"
#include "platform/file_refusal.h"

#include "platform/ini_file.h"
#include "platform/settings_store.h"

#include "support/child_process_writes.h"
#include "support/station_fixture.h"
#include "support/station_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <grp.h>
#include <sched.h>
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

enum class Told { Disk, Folder, Damaged, Foreign };

// What stands at the database's names at the start.
enum class Condition { None, ReadOnly, NoPermission, HisLink, HisFile };

struct FailureCase
{
    const char *name;
    int code;
    Condition condition;
    Told told;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

FileRefusal conditionOf(Condition condition)
{
    const QString folder = QStringLiteral("/srv/Vemra-Lok");
    const QString database = folder + QStringLiteral("/kivodb32.dbz");
    switch (condition) {
    case Condition::None:
        return {};
    case Condition::ReadOnly:
        return {FileRefusal::Kind::UnwritableFolder, folder, 0, EROFS};
    case Condition::NoPermission:
        return {FileRefusal::Kind::UnwritableFolder, folder, 0, EACCES};
    case Condition::HisLink:
        return foreignLinkRefusal(database, 65534);
    case Condition::HisFile:
        return foreignFileRefusal(database + QStringLiteral("-wal"), 65534);
    }
    return {};
}

class StartFailureKinds : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(StartFailureKinds, TheTextFitsWhatFailed)
{
    const FailureCase &c = GetParam();
    const QString reason = QStringLiteral("/srv/Vemra-Lok/kivodb32.dbz: the reason");
    const FileRefusal condition = conditionOf(c.condition);
    for (int dil = 0; dil <= 2; ++dil) {
        const QString text = startDatabaseFailureText(DbError(reason.toStdString(), c.code), condition, dil);
        if (c.told != Told::Foreign) {
            EXPECT_TRUE(text.contains(reason)) << dil;
        }
        if (!condition.isEmpty()) {
            EXPECT_EQ(text.contains(condition.text(dil)), c.told == Told::Folder || c.told == Told::Foreign) << dil;
        }
        EXPECT_EQ(advisesMovingAway(text), c.told == Told::Damaged) << dil << ' ' << text.toStdString();
        EXPECT_EQ(text == diskFailureText(reason, dil), c.told == Told::Disk) << dil;
        EXPECT_EQ(text == folderFailureText(condition.text(dil) + u'\n' + reason, dil), c.told == Told::Folder) << dil;
        EXPECT_EQ(text == foreignFileText(condition, dil), c.told == Told::Foreign) << dil;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StartFailureKinds,
    ::testing::Values(FailureCase{"Full", SQLITE_FULL, Condition::None, Told::Disk},
                      FailureCase{"WriteFailed", SQLITE_IOERR_WRITE, Condition::None, Told::Disk},
                      FailureCase{"InputOutput", SQLITE_IOERR, Condition::None, Told::Disk},
                      FailureCase{"NotADatabase", SQLITE_NOTADB, Condition::None, Told::Damaged},
                      FailureCase{"Damaged", SQLITE_CORRUPT, Condition::None, Told::Damaged},
                      FailureCase{"CannotOpen", SQLITE_CANTOPEN, Condition::None, Told::Damaged},
                      FailureCase{"CannotOpenInAReadOnlyFolder", SQLITE_CANTOPEN, Condition::ReadOnly, Told::Folder},
                      FailureCase{"ReadOnlyFileInAReadOnlyFolder", SQLITE_READONLY, Condition::ReadOnly, Told::Folder},
                      FailureCase{"NotMadeInAFolderWithoutPermission", 0, Condition::NoPermission, Told::Folder},
                      FailureCase{"FullDiskWhateverTheFolder", SQLITE_FULL, Condition::ReadOnly, Told::Disk},
                      FailureCase{"AnotherUsersLinkAtTheDatabase", 0, Condition::HisLink, Told::Foreign},
                      FailureCase{"AnotherUsersFileBesideTheDatabase", 0, Condition::HisFile, Told::Foreign}),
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
                throw std::runtime_error(startDatabaseFailureText(error, FileRefusal{}, 1).toStdString());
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
    int error;
    int dil;
};

constexpr uid_t kNobody = 65534;

// The built program is started on the folder, in a mount namespace of its
// own or as nobody: the text is the one the real start shows.
class StartOnAnUnwritableFolder : public ::testing::TestWithParam<UnwritableCase>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting and playing another user need root";
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    }

    QTemporaryDir m_root;
};

// The database of an earlier start in `docs`, its key in the settings file
// the program reads.
void startEarlier(const QString &docs, const QString &settingsFile)
{
    const QByteArray previousDocs = qgetenv("VEMRALOK_DOCS");
    qputenv("VEMRALOK_DOCS", QFile::encodeName(docs));
    installSettingsStore(std::make_unique<FileSettingsStore>(settingsFile));
    {
        TfDm earlierStart;
    }
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    qputenv("VEMRALOK_DOCS", previousDocs);
}

void giveToNobody(const QString &path)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
}

TEST_P(StartOnAnUnwritableFolder, TheFoldersConditionIsNamedInTheInterfaceLanguage)
{
    const UnwritableCase c = GetParam();
    const QString docs = m_root.filePath(QStringLiteral("docs"));
    const QString product = docs + QStringLiteral("/Vemra-Lok");
    const QString settings = m_root.filePath(QStringLiteral("config/Vemra-Lok"));
    const QString settingsFile = settings + QStringLiteral("/settings.ini");
    const QProcessEnvironment env = stationProcessEnvironment(docs, m_root.path());
    ASSERT_TRUE(QDir().mkpath(settings));
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0700), 0);
    QString named = product;
    if (c.how == Unwritable::ReadOnlyMount) {
        startEarlier(docs, settingsFile);
        ASSERT_TRUE(QFileInfo::exists(product + QStringLiteral("/kivodb32.dbz")));
    } else if (c.how == Unwritable::FirstStartOnAReadOnlyMount) {
        named = docs;
    } else {
        ASSERT_TRUE(QDir().mkpath(product));
        ASSERT_EQ(::chmod(QFile::encodeName(product).constData(), 0555), 0);
    }
    {
        IniFile ini(settingsFile, FileAccess::OwnerOnly);
        ini.writeString(QStringLiteral("Vemra-Lok"), QStringLiteral("Goster"), QStringLiteral("True"));
        ini.writeInteger(QStringLiteral("Vemra-Lok"), QStringLiteral("Dil"), c.dil);
    }
    const QByteArray docsName = QFile::encodeName(docs);
    std::function<void()> inChild;
    if (c.how == Unwritable::NoPermission) {
        // The station's user is nobody: his are its folders and files.
        for (const QString &path : {product, settings, settingsFile, m_root.filePath(QStringLiteral("home")),
                                    m_root.filePath(QStringLiteral("config")), m_root.filePath(QStringLiteral("tmp"))})
            giveToNobody(path);
        inChild = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(97);
        };
    } else {
        inChild = [docsName] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(docsName.constData(), docsName.constData(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, docsName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                ::_exit(97);
        };
    }

    const QString heading = folderFailureText(QString(), c.dil).section(u'\n', 0, 0);
    const StationStart start = startStationUntil(QStringLiteral(VEMRALOK_EXE), env, heading, inChild);
    ASSERT_TRUE(start.told) << start.output.toStdString();
    EXPECT_EQ(start.exitCode, 1);
    const FileRefusal condition{FileRefusal::Kind::UnwritableFolder, named, 0, c.error};
    EXPECT_TRUE(start.output.contains(condition.text(c.dil))) << start.output.toStdString();
    EXPECT_FALSE(advisesMovingAway(start.output)) << start.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StartOnAnUnwritableFolder,
    ::testing::Values(UnwritableCase{"ReadOnlyMount", Unwritable::ReadOnlyMount, EROFS, 0},
                      UnwritableCase{"FirstStartOnAReadOnlyMount", Unwritable::FirstStartOnAReadOnlyMount, EROFS, 1},
                      UnwritableCase{"NoPermission", Unwritable::NoPermission, EACCES, 2}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace
