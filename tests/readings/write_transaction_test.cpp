/*
 * Runs RunInWriteTransaction against a database file whose write lock another connection may hold,
 * and checks how often it tries again and what is left in the table. Each test replaces the pause
 * between attempts with a function that records its length, so nothing sleeps and a test can
 * release the lock between two attempts. The competing connection also creates the table and
 * counts the rows afterwards.
 */
#include "readings/writer_connection.h"

#include "support/station_fixture.h"

#include <vector>

namespace {

// A second connection holds the write lock of the file, as a writer of
// another thread or program would.
class WriteTransactionTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        ConnectionParams params;
        params.path = pathIn(QStringLiteral("lock.dbz"));
        params.key = QStringLiteral("lock test passphrase");
        m_params = params;
        m_competitor.emplace(Database::open(params));
        m_competitor->exec("PRAGMA journal_mode = WAL");
        m_competitor->exec("CREATE TABLE T (V INTEGER)");
        // SQLite itself waits this long for a lock before an attempt fails, so a short time keeps
        // the tests quick.
        m_settings.busyTimeout = std::chrono::milliseconds(20);
    }

    int rowCount()
    {
        Statement query = m_competitor->prepare("SELECT count(*) FROM T");
        query.step();
        return query.integer(0);
    }

    static void insertOne(Database &db) { db.exec("INSERT INTO T (V) VALUES (1)"); }

    ConnectionParams m_params;
    std::optional<Database> m_competitor;
    // Declared after m_competitor, so it is destroyed first and a transaction still open ends
    // while its connection exists.
    std::optional<Transaction> m_lock;
    WriterSettings m_settings;
    std::vector<long long> m_pauses;
};

TEST_F(WriteTransactionTest, GivesUpAfterThreeAttemptsWhileTheLockIsHeld)
{
    m_settings.pause = [this](std::chrono::milliseconds pause) { m_pauses.push_back(pause.count()); };
    // From here on the competitor holds the write lock until m_lock is committed or reset.
    m_lock.emplace(*m_competitor);
    int calls = 0;
    try {
        RunInWriteTransaction(m_params, [&](Database &db) { ++calls; insertOne(db); }, m_settings);
        FAIL() << "the locked database was written";
    } catch (const DbError &error) {
        EXPECT_TRUE(error.isBusyOrLocked());
        EXPECT_TRUE(IsLockedOrBusy(QString::fromUtf8(error.what())));
    }
    // Three attempts have two pauses between them, the second twice as long; there is none after
    // the last.
    EXPECT_EQ(m_pauses, (std::vector<long long>{300, 600}));
    m_lock.reset();
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(WriteTransactionTest, SucceedsOnceTheCompetingWriterLetsGo)
{
    m_settings.pause = [this](std::chrono::milliseconds pause) {
        m_pauses.push_back(pause.count());
        // The first pause ends the competing transaction, so the second attempt succeeds and 300
        // is the only pause recorded.
        m_lock->commit();
        m_lock.reset();
    };
    m_lock.emplace(*m_competitor);
    RunInWriteTransaction(m_params, insertOne, m_settings);
    EXPECT_EQ(m_pauses, (std::vector<long long>{300}));
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(WriteTransactionTest, OtherErrorsAreNotRetriedAndRollBack)
{
    m_settings.pause = [this](std::chrono::milliseconds pause) { m_pauses.push_back(pause.count()); };
    EXPECT_THROW(RunInWriteTransaction(m_params,
                                       [](Database &db) {
                                           // This insert succeeds before the next statement fails,
                                           // so a row count of 0 proves the rollback.
                                           insertOne(db);
                                           db.exec("INSERT INTO Missing VALUES (1)");
                                       },
                                       m_settings),
                 DbError);
    // A missing table is no lock error, so the call throws after its first attempt without a
    // pause.
    EXPECT_TRUE(m_pauses.empty());
    EXPECT_EQ(rowCount(), 0);
}

// The check goes by the words in the message, so it also works where only the error text is at
// hand.
TEST(LockedOrBusy, RecognisesTheWordsInAnyCase)
{
    EXPECT_TRUE(IsLockedOrBusy(QStringLiteral("database is locked")));
    EXPECT_TRUE(IsLockedOrBusy(QStringLiteral("Busy")));
    EXPECT_FALSE(IsLockedOrBusy(QStringLiteral("no such table: Missing")));
}

} // namespace
