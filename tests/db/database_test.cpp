/*
 * Checks the database wrapper on real files: keys, binding and reading of typed values,
 * transactions, foreign keys and the report of a locked file. Each test opens a file in its own
 * temporary directory through a set of connection parameters, then prepares statements and steps
 * through their rows. Inner blocks matter, because leaving one closes the database or ends the
 * transaction before the checks that follow. Failures arrive as DbError exceptions, whose text or
 * kind is then examined.
 */
#include "db/database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kRawKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// The raw flag tells whether the key text is the key itself in hex digits or a passphrase.
ConnectionParams paramsFor(const QString &path, const QString &key, bool raw)
{
    ConnectionParams params;
    params.path = path;
    params.key = key;
    params.rawKey = raw;
    return params;
}

} // namespace

TEST(Database, EncryptedFileIsNotPlainSqliteAndNeedsItsKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enc.db"));
    {
        Database db = Database::open(paramsFor(path, kRawKey, true));
        db.exec("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT)");
        db.prepare("INSERT INTO T (Name) VALUES (:name)").bind(":name", QStringLiteral("Şebeke")).execute();
    }
    // The block above has closed the database, so the file on disk is complete when it is read as
    // plain bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("SQLite format 3")) << "the file must not be plain SQLite";
    // SQLite stores text as it is, so in an unencrypted file the UTF-8 bytes of the name would be
    // found.
    EXPECT_FALSE(bytes.contains(QStringLiteral("Şebeke").toUtf8()));
    file.close();

    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
    // Two ways to be wrong: a different key of the same form, and no key at all, which treats the
    // file as a plain database.
    for (const ConnectionParams &wrong : {paramsFor(path, other, true), paramsFor(path, QString(), false)}) {
        try {
            Database::open(wrong);
            FAIL() << "a wrong key must not open the file";
        } catch (const DbError &error) {
            EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos) << error.what();
            // The message names the file but must not give away the key that would open it.
            EXPECT_EQ(std::string(error.what()).find(kRawKey.toStdString()), std::string::npos);
        }
    }
    // bytes was read before the failed attempts, so an open that wrote a header or extended the
    // file would change the size.
    EXPECT_EQ(QFile(path).size(), bytes.size()) << "a failed open leaves the file as it was";

    Database again = Database::open(paramsFor(path, kRawKey, true));
    Statement query = again.prepare("SELECT Name FROM T");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.text(0), QStringLiteral("Şebeke"));
}

TEST(Database, PassphraseKeyAndACopiedSourceOpenTheFile)
{
    QTemporaryDir dir;
    // The apostrophe is deliberate: it would end a quoted SQL string if the key were put into one
    // without escaping.
    ConnectionParams params = paramsFor(dir.filePath(QStringLiteral("p.db")), QStringLiteral("operator's pass"), false);
    params.busyTimeout = std::chrono::milliseconds(1234);
    {
        Database db = Database::open(params);
        db.exec("CREATE TABLE T (V)");
    }
    const ConnectionParams copy = params;
    EXPECT_EQ(copy.path, params.path);
    EXPECT_EQ(copy.key, params.key);
    EXPECT_EQ(copy.rawKey, params.rawKey);
    EXPECT_EQ(copy.busyTimeout, params.busyTimeout);
    Database db = Database::open(copy);
    // The table was created as T and is looked up as t, so the lookup ignores case. It also shows
    // that the copied key can read the file.
    EXPECT_TRUE(db.tableExists(QStringLiteral("t")));
    EXPECT_FALSE(ConnectionParams().isSet()) << "a source made empty names no file";
}

TEST(Database, BindsByNameAndReadsTypedValues)
{
    QTemporaryDir dir;
    Database db = Database::open(paramsFor(dir.filePath(QStringLiteral("t.db")), QString(), false));
    db.exec("CREATE TABLE T (I INTEGER, R REAL, S TEXT, B BLOB, N TEXT)");
    // The values are chosen to be awkward: 1 << 40 does not fit in 32 bits, the text would change
    // the statement if it were pasted into it, and the blob begins with a zero byte, so its length
    // is given explicitly.
    db.prepare("INSERT INTO T VALUES (:i, :r, :s, :b, :n)")
        .bind(":i", qint64(1) << 40)
        .bind(":r", 2.5)
        .bind(":s", QStringLiteral("x'); DROP TABLE T; --"))
        .bind(":b", QByteArray("\0\1", 2))
        .bindNull(":n")
        .execute();
    EXPECT_EQ(db.changes(), 1);
    Statement query = db.prepare("SELECT * FROM T");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.int64(0), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(query.real(1), 2.5);
    EXPECT_EQ(query.text(2), QStringLiteral("x'); DROP TABLE T; --"));
    EXPECT_EQ(query.blob(3), QByteArray("\0\1", 2));
    EXPECT_TRUE(query.isNull(4));
    // NULL comes back as an invalid variant, which tells it apart from an empty text.
    EXPECT_FALSE(query.value(4).isValid());
    EXPECT_FALSE(query.step());
    EXPECT_EQ(db.columnNames(QStringLiteral("T")),
              (QStringList{QStringLiteral("I"), QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("N")}));
    // A name that the statement does not have raises an error instead of leaving the real
    // parameter silently unbound.
    EXPECT_THROW(db.prepare("SELECT :a").bind(":b", 1), DbError);
}

TEST(Database, TransactionRollsBackUnlessCommittedAndForeignKeysHold)
{
    QTemporaryDir dir;
    Database db = Database::open(paramsFor(dir.filePath(QStringLiteral("t.db")), QString(), false));
    // Both statements go through one exec() call.
    db.exec("CREATE TABLE P (Id INTEGER PRIMARY KEY); CREATE TABLE C (P INTEGER REFERENCES P(Id))");
    {
        Transaction tx(db);
        db.exec("INSERT INTO P VALUES (1)");
    }
    // The first block ended without commit(), so the destructor of the transaction has undone the
    // insert.
    EXPECT_FALSE(db.prepare("SELECT 1 FROM P").step());
    {
        Transaction tx(db);
        db.exec("INSERT INTO P VALUES (1)");
        tx.commit();
    }
    EXPECT_TRUE(db.prepare("SELECT 1 FROM P").step());
    // No row of P has the id 99. SQLite does not enforce foreign keys by default, so this shows
    // that the wrapper's connections do.
    EXPECT_THROW(db.exec("INSERT INTO C VALUES (99)"), DbError);
}

TEST(Database, BusyIsRecognised)
{
    QTemporaryDir dir;
    ConnectionParams params = paramsFor(dir.filePath(QStringLiteral("t.db")), QString(), false);
    // A short timeout, so that the second connection gives up after about 10 ms instead of holding
    // up the test.
    params.busyTimeout = std::chrono::milliseconds(10);
    Database first = Database::open(params);
    Database second = Database::open(params);
    first.exec("CREATE TABLE T (V)");
    Transaction holding(first);
    try {
        // The first transaction has written nothing yet, so the conflict shows that a transaction
        // takes its lock when it begins, not at its first write.
        Transaction competing(second);
        FAIL() << "the second writer must wait";
    } catch (const DbError &error) {
        EXPECT_TRUE(error.isBusyOrLocked()) << error.what();
    }
}

// Binding by position from a view: an empty text stays an empty text (not
// NULL), and a text beyond ASCII arrives whole.
TEST(Database, BindsViewsByPosition)
{
    QTemporaryDir dir;
    Database db = Database::open(paramsFor(dir.filePath(QStringLiteral("views.db")), kRawKey, true));
    db.exec("CREATE TABLE T (Id INTEGER, Name TEXT, Value REAL)");
    Statement insert = db.prepare("INSERT INTO T (Id, Name, Value) VALUES (:id, :name, :value)");
    // The positions are looked up once and reused for each row, which saves the search by name.
    const int id = insert.parameterIndex(":id");
    const int name = insert.parameterIndex(":name");
    const int value = insert.parameterIndex(":value");
    EXPECT_THROW(insert.parameterIndex(":missing"), DbError);
    const QString line = QStringLiteral("1.8.0(Şebeke ğüç)");
    // The views lie inside a longer string with no terminator of their own, so binding has to
    // respect their length: sliced(6, 10) is the text between the parentheses, first(5) is
    // "1.8.0". The first view is null.
    const QStringView texts[] = {QStringView(), QStringView(line).sliced(6, 10), QStringView(line).first(5)};
    for (qint64 i = 0; i < 3; ++i) {
        insert.bindAt(id, i).bindAt(name, texts[i]).bindAt(value, 1.5 * double(i));
        insert.execute();
        // Makes the statement ready to run again; the next turn then binds all three parameters
        // anew.
        insert.reset();
    }
    Statement read = db.prepare("SELECT Name IS NULL, Name, Value FROM T ORDER BY Id");
    const QString expected[] = {QString(), QStringLiteral("Şebeke ğüç"), QStringLiteral("1.8.0")};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(read.step());
        // Asked of SQLite itself, because a null and an empty QString compare equal and the text
        // check below could not tell NULL from an empty text.
        EXPECT_EQ(read.int64(0), 0) << "row " << i;
        EXPECT_EQ(read.text(1), expected[i]);
        EXPECT_DOUBLE_EQ(read.real(2), 1.5 * i);
    }
}
