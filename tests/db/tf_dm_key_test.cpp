/*
 * Checks how a start of TfDm treats the stored database key, the settings that hold it and the
 * files it makes. The tests prepare the settings store and the database file, construct a TfDm,
 * and then look at the stored values, the file's bytes and permissions, or a separate connection.
 * Refusals go through one shared helper. The existing-file cases mostly let a short-lived TfDm
 * create the database first, because the file and its key must exist before the settings are
 * changed.
 */
#include "db/database_key.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "platform/registry.h"
#include "support/scoped_umask.h"
#include "support/station_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace dbtest;

namespace {

class TfDmKey : public StationFixture
{
protected:
    QString mainPath() const { return TfDm::files().mainDatabase; }
    QString storedKey() const { return ReadRegString(kRegistryKey, kDbPasswordValue); }

    // The start fails with a message that names the file and holds no key.
    void expectStartRefused(const QString &secret)
    {
        const QByteArray before = fileBytes(mainPath());
        try {
            TfDm dm;
            // FAIL returns from the helper, so the checks after the try block run only when the
            // start has thrown.
            FAIL() << "the start must be refused";
        } catch (const DbError &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(mainPath().toStdString()), std::string::npos) << message;
            // Searching for an empty string succeeds at position 0, so an empty secret would look
            // like a leaked one.
            if (!secret.isEmpty()) {
                EXPECT_EQ(message.find(secret.toStdString()), std::string::npos) << message;
            }
        }
        // No object exists after its constructor has thrown, so fDm must not point to one.
        EXPECT_EQ(fDm, nullptr);
        EXPECT_EQ(fileBytes(mainPath()), before) << "a refused start leaves the file as it was";
    }
};

} // namespace

TEST_F(TfDmKey, FirstCreationStoresARandomRawKeyAndEncryptsTheFile)
{
    { TfDm dm; }
    const QString key = storedKey();
    ASSERT_TRUE(isRawKeyText(key)) << "a generated key is a raw 256-bit key";
    // An unencrypted SQLite file begins with this text, so finding it would mean the content is
    // readable without a key.
    EXPECT_FALSE(fileBytes(mainPath()).startsWith("SQLite format 3"));

    ConnectionParams plain;
    plain.path = mainPath();
    EXPECT_THROW(Database::open(plain), DbError);
    Database db = Database::open(paramsWithKey(mainPath(), key));
    EXPECT_TRUE(db.tableExists(QStringLiteral("Meter")));

    // Two random 256-bit keys are equal with negligible chance, so a match means that the
    // generator repeats itself.
    EXPECT_NE(generateRawKeyText(), generateRawKeyText());
}

TEST_F(TfDmKey, AnOperatorPassphraseStillWorks)
{
    // The space and the letter outside ASCII also show that the text survives storing and is
    // turned into a key the same way each time.
    const QString passphrase = QStringLiteral("istasyon parolası 7");
    WriteRegString(kRegistryKey, kDbPasswordValue, passphrase);
    {
        TfDm dm;
        const ConnectionParams params = dm.conQDB1().params();
        // The text is not in raw key form, so it has to be handed on as a passphrase.
        EXPECT_FALSE(params.rawKey);
        Database db = Database::open(dm.conQDB1().params());
        EXPECT_TRUE(db.tableExists(QStringLiteral("SenaryoAksiyon")));
    }
    EXPECT_EQ(storedKey(), passphrase);
    // Only path and key are filled in and rawKey keeps its default, which shows that the
    // passphrase alone opens the file.
    ConnectionParams byPassphrase;
    byPassphrase.path = mainPath();
    byPassphrase.key = passphrase;
    EXPECT_NO_THROW(Database::open(byPassphrase));
}

TEST_F(TfDmKey, TheDatabaseSourceCarriesWhatBackgroundConnectionsNeed)
{
    TfDm dm;
    // Taken by value and without connecting first: the parameters have to be complete while the
    // source is still closed.
    const ConnectionParams copy = dm.conQDB1().params();
    EXPECT_EQ(copy.journalMode.toUpper(), QStringLiteral("WAL"));
    EXPECT_EQ(copy.synchronous.toUpper(), QStringLiteral("NORMAL"));
    EXPECT_EQ(copy.busyTimeout, std::chrono::milliseconds(5000));
    EXPECT_FALSE(copy.key.isEmpty()) << "the key travels with the source";
    EXPECT_EQ(copy.path, mainPath());
    EXPECT_TRUE(copy.foreignKeys);
    Database db = Database::open(copy);
    // SQLite keeps this setting per connection and not in the file, so it is read back on the
    // connection made from the copy.
    Statement fk = db.prepare("PRAGMA foreign_keys");
    ASSERT_TRUE(fk.step());
    EXPECT_EQ(fk.integer(0), 1);

    ConnectionParams tampered = copy;
    // The mode is a text, so open has to reject one that carries a second statement instead of
    // running it.
    tampered.journalMode = QStringLiteral("WAL; DROP TABLE Meter");
    EXPECT_THROW(Database::open(tampered), DbError);
}

TEST_F(TfDmKey, ExistingFileWithoutAKeyInTheSettingsIsRefusedAndNoKeyIsMade)
{
    { TfDm dm; }
    const QString key = storedKey();
    // The key is read before this line because the new store starts empty, while the database file
    // stays on disk.
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    expectStartRefused(key);
    EXPECT_TRUE(storedKey().isEmpty()) << "no key is generated for a file that exists";
}

TEST_F(TfDmKey, ExistingFileWithTheWrongKeyIsRefused)
{
    { TfDm dm; }
    const QString key = storedKey();
    const QString wrong = testKeyText();
    // If both keys were equal, the refusals below would fail for a reason that has nothing to do
    // with the start.
    ASSERT_NE(key, wrong);
    WriteRegString(kRegistryKey, kDbPasswordValue, wrong);
    expectStartRefused(wrong);
    WriteRegString(kRegistryKey, kDbPasswordValue, QStringLiteral("a wrong passphrase"));
    expectStartRefused(QStringLiteral("a wrong passphrase"));

    // With the right key back the same file opens, so neither refusal has changed it or left
    // anything behind that blocks a start.
    WriteRegString(kRegistryKey, kDbPasswordValue, key);
    EXPECT_NO_THROW(TfDm());
}

TEST_F(TfDmKey, ExistingFileWithoutMeterTableIsRefusedWithTheReason)
{
    // This must be the key the file below is made with; otherwise the start would fail on the key
    // and never reach the missing table.
    WriteRegString(kRegistryKey, kDbPasswordValue, testKeyText());
    {
        Database db = Database::open(paramsWithKey(mainPath()));
        db.exec("CREATE TABLE Other (Id INTEGER)");
    }
    try {
        TfDm dm;
        FAIL() << "a file without Meter cannot be brought up to date";
    } catch (const DbError &error) {
        EXPECT_NE(std::string(error.what()).find("Meter"), std::string::npos) << error.what();
    }
    Database db = Database::open(paramsWithKey(mainPath()));
    // The start adds tables of its own to an older file. One of them being present would mean that
    // a half-done upgrade was kept.
    EXPECT_FALSE(db.tableExists(QStringLiteral("OtoOkumaJob"))) << "the failed upgrade is rolled back";
}

TEST_F(TfDmKey, UnreadableSettingsFileNeverGivesADatabaseANewKey)
{
    { TfDm dm; }
    const QString key = storedKey();
    const QString settingsPath = pathIn(QStringLiteral("config/settings.ini"));
    ASSERT_TRUE(QDir().mkpath(settingsPath)) << "a folder where the file should be: unreadable even for root";
    // Installed only after the first start, whose key went into the fixture's store; from here on
    // that key is out of reach.
    installSettingsStore(std::make_unique<FileSettingsStore>(settingsPath));

    expectStartRefused(key);
    // The helper has shown that this start throws and names the database; the second try looks for
    // the settings path in the same message.
    try {
        TfDm dm;
    } catch (const DbError &error) {
        EXPECT_NE(std::string(error.what()).find(settingsPath.toStdString()), std::string::npos)
            << "the refusal names the settings file: " << error.what();
    }

    // Without the file the next start takes the path for a new database, which would need to store
    // a fresh key.
    ASSERT_TRUE(QFile::remove(TfDm::files().mainDatabase));
    EXPECT_THROW(TfDm(), DbError) << "a new database is not made when its key cannot be kept";
    EXPECT_FALSE(QFileInfo::exists(TfDm::files().mainDatabase));
    // The folder still stands, so the attempt to save did not replace it with a file.
    EXPECT_TRUE(QFileInfo(settingsPath).isDir());
}

TEST_F(TfDmKey, StartMakesAnExistingSettingsFilePrivateAndEverySaveKeepsItSo)
{
    const QString settingsPath = pathIn(QStringLiteral("config/settings.ini"));
    const QString settingsFolder = QFileInfo(settingsPath).absolutePath();
    installSettingsStore(std::make_unique<FileSettingsStore>(settingsPath));
    // The file holds the key already: the start saves nothing into it, so
    // only the start's own tightening can make it private.
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("1"));
    WriteRegString(kRegistryKey, kDbPasswordValue, QStringLiteral("istasyon parolası 7"));
    // These are modes 0644 and 0600: the start has to take the read right from group and others
    // and keep the owner's two.
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(settingsPath, everyone)) << "a file an older version left readable";
    for (const QString &folder : {settingsFolder, productPath()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0) << "a folder made under umask 000";
    const QByteArray held = fileBytes(settingsPath);

    { TfDm dm; }

    EXPECT_EQ(fileBytes(settingsPath), held) << "the start saved nothing into the file";
    // Qt reports the current user's rights as well as the owner's. A file of mode 0600 gives
    // ReadUser and WriteUser on top of the owner bits, so these are masked out before comparing.
    EXPECT_EQ(QFileInfo(settingsPath).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    for (const QString &folder : {settingsFolder, productPath()})
        EXPECT_FALSE(QFileInfo(folder).permissions().testFlag(QFile::WriteOther)) << folder.toStdString();
    // Opened up again so that the next check depends on the save alone and not on what the start
    // did.
    ASSERT_TRUE(QFile::setPermissions(settingsPath, everyone));
    WriteRegString(kRegistryKey, QStringLiteral("LogLevel"), QStringLiteral("2"));
    EXPECT_EQ(QFileInfo(settingsPath).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly)
        << "a save makes the file private again";
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("Dil")), QStringLiteral("1")) << "its values stay";
}

TEST_F(TfDmKey, TheProductFolderIsMadeForItsOwnerAloneUnderAnyUmask)
{
    // The fixture's folder is removed so that the start has to make it and choose its mode itself.
    ASSERT_TRUE(QDir(productPath()).removeRecursively());
    {
        // With a mask of 0 the mode asked for is the mode the folder gets; a usual mask could hide
        // a request that is too wide.
        const ScopedUmask umask(0);
        TfDm dm;
    }
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(productPath()).constData(), &status), 0);
    // The mask drops the file type and keeps the permission and special bits: a folder with
    // st_mode 040700 gives 0700.
    EXPECT_EQ(status.st_mode & 07777, mode_t(0700));
}
