/*
 * Checks what a TfDm does between start and destruction, and how the outbox database beside it is
 * created, protected and reported when damaged. Connections are opened by a hold or by an explicit
 * connect, and later separate connections confirm what reached the files. The outbox tests call
 * its functions directly, and some also go through a whole start, which must survive a damaged
 * outbox with only a warning. The umask, the environment, the installed synchronisation and the Qt
 * message handler belong to the whole process, so tests that change them put them back.
 */
#include "db/database_key.h"
#include "db/outbox_schema.h"
#include "db/schema_upgrades.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "platform/registry.h"
#include "support/damaged_sqlite.h"
#include "support/station_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace dbtest;

namespace {

// Stands in for the web synchronisation and keeps the serial numbers in call order instead of
// sending anything. The lists have no lock, and the test reads them right after the calls.
class RecordingDeletes final : public MeterWebSync
{
public:
    void syncMeterAsync(const ConnectionParams &, const MeterSyncValues &meter) override { synced.append(meter.SerialNumber); }
    void syncMeterDeleteAsync(const ConnectionParams &, const MeterDeleteKey &key) override { deleted.append(key.SerialNumber); }
    QStringList synced;
    QStringList deleted;
};

class TfDmLifecycle : public StationFixture
{
};

// Mode 0077, every right of group and others. A file is private when its permissions combined with
// this give nothing.
constexpr QFile::Permissions kShared = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                       | QFile::WriteOther | QFile::ExeOther;

// A permissive user: nothing is left to the mask.
class NoUmask
{
public:
    // umask sets the new mask and returns the old one in a single call, so the member holds what
    // the destructor must restore.
    NoUmask()
        : m_previous(::umask(0))
    {
    }
    ~NoUmask() { ::umask(m_previous); }
    // A copy would restore the mask a second time, possibly after other code has changed it.
    NoUmask(const NoUmask &) = delete;
    NoUmask &operator=(const NoUmask &) = delete;

private:
    mode_t m_previous;
};

} // namespace

TEST_F(TfDmLifecycle, AHoldConnectsOnlyWhenClosedAndRestoresTheState)
{
    TfDm dm;
    {
        // The source is closed here, so the hold opens it and must close it again at the end of
        // the block.
        ConnectionHold hold(dm.conQDB1());
        EXPECT_TRUE(dm.conQDB1().connected());
        hold.db().exec("INSERT INTO Meter (SerialNumber) VALUES ('H1')");
    }
    EXPECT_FALSE(dm.conQDB1().connected());
    // Asking a closed source for its database throws; it does not connect on demand.
    EXPECT_THROW(dm.conQDB1().database(), DbError);

    // Now the connection belongs to the caller, so the hold below finds it open and must not close
    // it.
    dm.conQDB1().connect();
    {
        ConnectionHold hold(dm.conQDB1());
    }
    EXPECT_TRUE(dm.conQDB1().connected()) << "a connection opened by its user stays open";
    EXPECT_EQ(count(dm.conQDB1().database(), QStringLiteral("SELECT COUNT(*) FROM Meter")), 1);
}

TEST_F(TfDmLifecycle, DestroyingWhileConnectedKeepsTheRowsAndLeavesNoJournal)
{
    const QString wal = TfDm::files().mainDatabase + QStringLiteral("-wal");
    {
        TfDm dm;
        Database &db = dm.conQDB1().connect();
        for (int i = 0; i < 50; ++i)
            db.prepare("INSERT INTO Meter (SerialNumber) VALUES (:s)").bind(":s", QString::number(i)).execute();
        // The rows must still be in the journal at this point, or the check after the close would
        // prove nothing.
        ASSERT_GT(QFileInfo(wal).size(), 0);
    }
    // QFileInfo gives size 0 for a missing file, so both an emptied journal and a removed one
    // pass.
    EXPECT_LE(QFileInfo(wal).size(), 0) << "the journal is emptied into the file at close";
    // The journal holds nothing by now, so all 50 rows have to come from the main file.
    Database db = Database::open(paramsWithKey(TfDm::files().mainDatabase, ReadRegString(kRegistryKey, kDbPasswordValue)));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 50);
}

TEST_F(TfDmLifecycle, MeterChangesGoToTheInstalledSynchronisationOnly)
{
    TfDm dm;
    MeterSyncValues meter;
    meter.SerialNumber = QStringLiteral("S1");
    dm.SyncMeterAsync(meter); // nothing installed: nothing happens
    auto sync = std::make_shared<RecordingDeletes>();
    installMeterWebSync(sync);
    dm.SyncMeterAsync(meter);
    dm.SyncMeterDeleteAsync(MeterDeleteKey{QStringLiteral("S2"), {}, {}, {}});
    // Uninstalled before the checks so that later tests do not reach this recorder. The test's own
    // shared pointer keeps it alive for reading.
    installMeterWebSync(nullptr);
    // The lists are compared whole: had the call made before the installation been kept and sent
    // later, S1 would appear twice.
    EXPECT_EQ(sync->synced, QStringList{QStringLiteral("S1")});
    EXPECT_EQ(sync->deleted, QStringList{QStringLiteral("S2")});
}

TEST_F(TfDmLifecycle, MeterDisplaySchemaIsReadyAfterStartAndAfterTheRepairCall)
{
    TfDm dm;
    EXPECT_TRUE(dm.MeterDisplayReady());
    // The source was never connected in this test, so an open connection afterwards could only
    // come from this call.
    dm.EnsureMeterDisplaySchema();
    EXPECT_FALSE(dm.conQDB1().connected()) << "a ready schema needs no connection";
}

TEST_F(TfDmLifecycle, OutboxSchemaCreatesAMissingProductFolderAndRunsTwice)
{
    ASSERT_TRUE(QDir(productPath()).removeRecursively());
    EnsureOutboxSchema();
    // The second call meets a schema that exists already and must accept it without an error.
    EnsureOutboxSchema();
    const QString path = outboxDatabasePath();
    EXPECT_EQ(path, productPath() + QStringLiteral("/weboutbox.db"));
    // No key is set: unlike the main database, the outbox is opened as a plain SQLite file.
    ConnectionParams plain;
    plain.path = path;
    Database db = Database::open(plain);
    EXPECT_TRUE(db.tableExists(QStringLiteral("WebOutbox")));
}

TEST_F(TfDmLifecycle, OutboxPathIsWorkedOutOnceAndItsFolderMadeOnlyThen)
{
    ASSERT_TRUE(QDir(productPath()).removeRecursively());
    const QString path = outboxDatabasePath();
    EXPECT_EQ(path, productPath() + QStringLiteral("/weboutbox.db"));
    EXPECT_TRUE(QDir(productPath()).exists());

    // Removed a second time to tell a remembered path from one worked out again, which would bring
    // the folder back.
    ASSERT_TRUE(QDir(productPath()).removeRecursively());
    EXPECT_EQ(outboxDatabasePath(), path);
    EXPECT_FALSE(QDir(productPath()).exists()) << "the folder is made when the path is first worked out only";
}

// Each test points the shared documents folder elsewhere: a path kept from
// an earlier folder must not be handed out for the new one.
TEST_F(TfDmLifecycle, OutboxPathFollowsASharedFolderPointedElsewhere)
{
    // Asked for before the move, so that a path is already remembered when the documents folder
    // changes.
    const QString first = outboxDatabasePath();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QByteArray previous = qgetenv("VEMRALOK_DOCS");
    qputenv("VEMRALOK_DOCS", QFile::encodeName(other.path()));
    const QString moved = outboxDatabasePath();
    // Put back before the checks, so a failing one cannot leave later tests with the temporary
    // folder.
    qputenv("VEMRALOK_DOCS", previous);
    EXPECT_EQ(moved, other.path() + QStringLiteral("/Vemra-Lok/weboutbox.db"));
    EXPECT_TRUE(QDir(other.path() + QStringLiteral("/Vemra-Lok")).exists());
    // Going back to the earlier folder must give the earlier path, so the remembered value has to
    // follow the folder in both directions.
    EXPECT_EQ(outboxDatabasePath(), first);
}

TEST_F(TfDmLifecycle, OutboxFileIsPrivateToItsOwner)
{
    constexpr QFile::Permissions shared = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Zero only while the start creates the file, so its privacy has to come from the code and not
    // from the mask.
    const mode_t previousMask = ::umask(0); // a permissive user: nothing is left to the mask
    { TfDm dm; }
    ::umask(previousMask);
    const QString path = outboxDatabasePath();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFile::permissions(path) & shared, QFile::Permissions());

    // A file made readable by everyone (by an earlier version) is closed too.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadGroup | QFile::ReadOther));
    // The schema is complete already, so this call shows that the rights are tightened even when
    // no table has to be made.
    EnsureOutboxSchema();
    EXPECT_EQ(QFile::permissions(path) & shared, QFile::Permissions());
    ConnectionParams plain;
    plain.path = path;
    Database db = Database::open(plain);
    EXPECT_TRUE(db.tableExists(QStringLiteral("WebOutbox")));
}

TEST_F(TfDmLifecycle, MainDatabaseAndItsJournalFilesArePrivateToTheirOwner)
{
    // Declared first and so destroyed last: the mask stays open for both starts and for the
    // closing of their connections.
    const NoUmask permissive;
    const QString main = TfDm::files().mainDatabase;
    {
        TfDm dm;
        Database &db = dm.conQDB1().connect();
        db.exec("INSERT INTO Meter (SerialNumber) VALUES ('P1')");
        // The two side files exist while a connection in WAL mode is open, so they are checked
        // before the block ends.
        for (const QString &file : {main, main + QStringLiteral("-wal"), main + QStringLiteral("-shm")}) {
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
            EXPECT_EQ(QFile::permissions(file) & kShared, QFile::Permissions()) << file.toStdString();
        }
    }

    // A database and a journal left readable by an earlier version are
    // closed at the next start, and the meter is still there.
    ASSERT_TRUE(QFile::setPermissions(main, QFile::permissions(main) | QFile::ReadGroup | QFile::ReadOther));
    {
        // WriteOnly creates the file or empties it. The meter's row is not lost, because closing
        // the last connection has moved it into the main file.
        QFile wal(main + QStringLiteral("-wal"));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        ASSERT_TRUE(wal.setPermissions(wal.permissions() | QFile::ReadGroup | QFile::ReadOther));
    }
    TfDm dm;
    EXPECT_EQ(QFile::permissions(main) & kShared, QFile::Permissions());
    // SQLite may remove the journal when a connection closes, so its rights are checked only if it
    // is still there.
    if (QFileInfo::exists(main + QStringLiteral("-wal"))) {
        EXPECT_EQ(QFile::permissions(main + QStringLiteral("-wal")) & kShared, QFile::Permissions());
    }
    ConnectionHold hold(dm.conQDB1());
    EXPECT_EQ(count(hold.db(), QStringLiteral("SELECT COUNT(*) FROM Meter")), 1);
}

namespace {

// Ways an outbox file is found damaged: a file that is no database at all,
// a real outbox whose second page (its table's) was overwritten, which still
// opens, and one whose header names a schema format that no reader has.
enum class Damage { NotADatabase, InnerPage, HeaderFormat };

struct OutboxDamage
{
    // Used both for printing the parameter and as the last part of the test's name, so it may hold
    // only letters, digits and underscores.
    const char *name;
    Damage damage;
};

// GoogleTest finds this function by its name and the argument's type; without it a failure would
// print the struct as raw bytes.
void PrintTo(const OutboxDamage &damage, std::ostream *out)
{
    *out << damage.name;
}

// Builds the damaged file for each parameter and returns its exact bytes, which the test compares
// with the file after the start.
class DamagedOutbox : public StationFixture, public ::testing::WithParamInterface<OutboxDamage>
{
protected:
    // The outbox file as the damage leaves it.
    QByteArray damageOutbox(const QString &path)
    {
        if (GetParam().damage == Damage::NotADatabase) {
            // The text has 29 characters, so this makes 5800 bytes: long enough to hold a full
            // SQLite header, but not beginning like one.
            const QByteArray garbage = QByteArray("this file is not a database; ").repeated(200);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(garbage);
            return garbage;
        }
        // The other two kinds of damage need a real outbox with its table, so it is created before
        // anything is overwritten.
        EnsureOutboxSchema();
        {
            ConnectionParams params;
            params.path = path;
            Database db = Database::open(params);
            for (int i = 0; i < 20; ++i)
                db.prepare("INSERT INTO WebOutbox (ServerUrl, EndpointPath, Payload, NextTryAt, Sent, CreatedAt) "
                           "VALUES ('http://127.0.0.1:1', '/api/delphi/reading', :payload, '2024-05-01 12:00:00', 0, "
                           "'2024-05-01 12:00:00')")
                    .bind(":payload", QString(400, u'x'))
                    .execute();
        } // the last connection's close folds the journal into the file
        // A journal left behind could supply the intact page again and hide the damage made below.
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        if (GetParam().damage == Damage::InnerPage) {
            const QByteArray bytes = overwriteSecondPage(path);
            EXPECT_FALSE(bytes.isEmpty());
            return bytes;
        }
        // The schema format number: four bytes at offset 44, 1 to 4 when sound.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The number is stored with its highest byte first, so offset 47 holds the lowest one: 00
        // 00 00 04 becomes 00 00 00 09, beyond the valid range.
        bytes[47] = char(9);
        // Reading has moved the position to the end; without going back the write would append a
        // second copy.
        file.seek(0);
        file.write(bytes);
        return bytes;
    }
};

// A Qt message handler is a plain function pointer and cannot carry state, so the texts are
// gathered in a global that the test clears before use.
QStringList g_warnings;

void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Messages of other types are dropped, so a report at a lower level would not satisfy the
    // test.
    if (type == QtWarningMsg)
        g_warnings << text;
}

} // namespace

// Goes through the same damage twice: the direct call must throw the exact message, while a whole
// start must carry on and log it. The bytes are compared last, so they cover both attempts.
TEST_P(DamagedOutbox, IsNamedAtStartWithTheUnreadableFilesMessageAndLeftAsItIs)
{
    const QString path = outboxDatabasePath();
    const QByteArray damaged = damageOutbox(path);
    QString message;
    try {
        EnsureOutboxSchema();
        ADD_FAILURE() << "a damaged outbox must not pass";
    } catch (const DbError &error) {
        message = QString::fromUtf8(error.what());
    }
    EXPECT_EQ(message, QStringLiteral("The database %1 is damaged: it cannot be read as a database "
                                      "(the file is left as it is)")
                           .arg(path));

    // The station starts, and says so.
    g_warnings.clear();
    // Installed around the start alone and then put back, so that warnings of other code are not
    // swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(&keepWarning);
    { TfDm dm; }
    qInstallMessageHandler(previous);
    // The start may put words of its own around the message, so it is searched for and not
    // compared whole.
    EXPECT_TRUE(g_warnings.join(u'\n').contains(message)) << g_warnings.join(u'\n').toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedOutbox,
                         ::testing::Values(OutboxDamage{"NotADatabase", Damage::NotADatabase},
                                           OutboxDamage{"SecondPageOverwritten", Damage::InnerPage},
                                           OutboxDamage{"HeaderSchemaFormatUnknown", Damage::HeaderFormat}),
                         [](const ::testing::TestParamInfo<OutboxDamage> &damage) { return std::string(damage.param.name); });

// A plain test without a fixture, since the lists are constants and need no database. Adding a
// column or table to one of them means changing its number here.
TEST(SchemaUpgrades, ListsHaveTheirCounts)
{
    EXPECT_EQ(schema::kMeterAddedColumns.size(), 9u);
    EXPECT_EQ(schema::kSenaryoAksiyonAddedColumns.size(), 7u);
    EXPECT_EQ(schema::kSenaryoAksiyonBulkColumns.size(), 24u);
    EXPECT_EQ(schema::kReadAtTables.size(), 3u);
}
