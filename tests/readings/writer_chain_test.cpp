/*
 * Submits write tasks to a WriterChain and checks their order, their completions, the shutdown and
 * the log. A task gets the chain's WriterConnection, asks it for the database it needs and returns
 * a completion, which is run later through the event loop. Tests that look at completions
 * therefore wait until the chain is idle and then process events, in that order. What was written
 * is read back over a separate connection.
 */
#include "readings/writer_chain.h"

#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QObject>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class WriterChainTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        ConnectionParams params;
        params.path = pathIn(QStringLiteral("chain.dbz"));
        params.key = QStringLiteral("chain test passphrase");
        m_params = params;
        Database db = Database::open(params);
        // AUTOINCREMENT hands out rising ids, so reading the tags by Id gives the order in which
        // they were written.
        db.exec("CREATE TABLE Written (Id INTEGER PRIMARY KEY AUTOINCREMENT, Tag TEXT NOT NULL)");
    }

    QStringList writtenTags()
    {
        Database db = Database::open(m_params);
        Statement query = db.prepare("SELECT Tag FROM Written ORDER BY Id");
        QStringList tags;
        while (query.step())
            tags << query.text(0);
        return tags;
    }

    // The task writes the tag, and its completion appends the same tag to the list. Only the
    // pointer is captured, so the list has to live until the last completion has run.
    WriterChain::Task insertTask(const QString &tag, QStringList *completed)
    {
        return {QStringLiteral("Written, %1").arg(tag), [this, tag, completed](WriterConnection &connection) {
                    Database &db = connection.database(m_params);
                    db.prepare("INSERT INTO Written (Tag) VALUES (:tag)").bind(":tag", tag).execute();
                    return WriterChain::Completion([tag, completed] { completed->append(tag); });
                }};
    }

    ConnectionParams m_params;
    // Receiver of the completions. It belongs to the thread of the test, so they run there and the
    // lists they fill need no lock.
    QObject m_context;
    QStringList m_log;
};

TEST_F(WriterChainTest, TasksFromTwoThreadsRunInSubmissionOrder)
{
    WriterChain chain(&m_context, {}, [this](const QString &line) { m_log << line; });
    QStringList completed;
    std::mutex submitMutex;
    QStringList submitted;
    auto submitter = [&](const QString &prefix) {
        for (int i = 0; i < 100; ++i) {
            const QString tag = prefix + QString::number(i);
            // Submitting and noting the tag happen under one lock. Otherwise one thread could
            // submit first but note its tag second, and the expected order would differ from that
            // of the chain.
            std::lock_guard lock(submitMutex);
            ASSERT_TRUE(chain.submit(insertTask(tag, &completed)));
            submitted << tag;
        }
    };
    std::thread first(submitter, QStringLiteral("a"));
    std::thread second(submitter, QStringLiteral("b"));
    first.join();
    second.join();

    ASSERT_TRUE(chain.waitUntilIdle(std::chrono::seconds(60)));
    // An idle chain has run its tasks, but their completions still wait in the event queue until
    // this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(writtenTags(), submitted);
    EXPECT_EQ(completed, submitted);
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join(u'\n').toStdString();
}

TEST_F(WriterChainTest, ShutdownFinishesQueuedTasksAndRefusesNewOnes)
{
    QStringList completed;
    WriterChain chain(&m_context, {}, [this](const QString &line) { m_log << line; });
    for (int i = 0; i < 20; ++i)
        chain.submit(insertTask(QString::number(i), &completed));
    // The result is the number of tasks that were given up; 0 means that all 20 were written.
    EXPECT_EQ(chain.shutdown(), 0);
    EXPECT_EQ(writtenTags().size(), 20);

    // A chain that was shut down answers false and logs the task by its label, so the lost write
    // leaves a trace.
    EXPECT_FALSE(chain.submit(insertTask(QStringLiteral("late"), &completed)));
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log.first().startsWith(QLatin1String("HATA [DB yazma]")));
    EXPECT_TRUE(m_log.first().contains(QLatin1String("Written, late")));
}

TEST_F(WriterChainTest, ShutdownPastItsLimitLogsEveryDroppedTask)
{
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool released_once = false;
    // The first line logged releases the blocking task, so it cannot end before the shutdown has
    // begun to report. The flag is needed because setting a promise a second time throws.
    WriterChain chain(&m_context, {}, [&](const QString &line) {
        m_log << line;
        if (!released_once) {
            released_once = true;
            release.set_value();
        }
    });
    chain.submit({QStringLiteral("blocking"), [&started, released](WriterConnection &) {
                      started.set_value();
                      released.wait();
                      return WriterChain::Completion();
                  }});
    QStringList completed;
    for (int i = 0; i < 3; ++i)
        chain.submit(insertTask(QString::number(i), &completed));
    // Once the blocking task has started, the three inserts are certain to be queued behind it.
    // Without this wait the shutdown could find the blocking task still in the queue.
    started.get_future().wait();

    // With no time allowed, the three queued tasks and the running one count as unfinished: 3 + 1
    // = 4.
    EXPECT_EQ(chain.shutdown(std::chrono::milliseconds(0)), 4);
    EXPECT_TRUE(writtenTags().isEmpty());
    ASSERT_EQ(m_log.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_log.at(i).contains(QStringLiteral("Written, %1").arg(i))) << m_log.at(i).toStdString();
    // The queued tasks are logged first, in their order, and the running one last.
    EXPECT_TRUE(m_log.at(3).contains(QLatin1String("blocking")));
}

TEST_F(WriterChainTest, ErrorEscapingATaskIsLoggedAndTheChainGoesOn)
{
    QStringList completed;
    WriterChain chain(&m_context, {}, [this](const QString &line) { m_log << line; });
    chain.submit({QStringLiteral("broken"), [](WriterConnection &) -> WriterChain::Completion {
                      throw std::runtime_error("disk on fire");
                  }});
    chain.submit(insertTask(QStringLiteral("after"), &completed));
    ASSERT_TRUE(chain.waitUntilIdle(std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    // The task that threw has no completion, and the one behind it ran as usual.
    EXPECT_EQ(completed, QStringList{QStringLiteral("after")});
    ASSERT_EQ(m_log.size(), 1);
    // The line is made of the prefix, the label of the task and the text of the exception.
    EXPECT_EQ(m_log.first(), QStringLiteral("HATA [DB yazma]: broken: disk on fire"));
}

} // namespace

namespace {

TEST_F(WriterChainTest, TheConnectionFollowsTheParametersOfEachTask)
{
    ConnectionParams other;
    other.path = pathIn(QStringLiteral("other.dbz"));
    other.key = QStringLiteral("another passphrase");
    {
        // The connection closes at the end of this block, before the chain opens the same file.
        Database db = Database::open(other);
        db.exec("CREATE TABLE Written (Id INTEGER PRIMARY KEY AUTOINCREMENT, Tag TEXT NOT NULL)");
    }
    const ConnectionParams otherParams = other;
    WriterChain chain(&m_context, {}, [this](const QString &line) { m_log << line; });
    auto write = [&chain](const ConnectionParams &params, const QString &tag) {
        // The parameters and the tag are captured by value because the task runs after this
        // function has returned.
        chain.submit({tag, [params, tag](WriterConnection &connection) {
                          connection.database(params)
                              .prepare("INSERT INTO Written (Tag) VALUES (:tag)")
                              .bind(":tag", tag)
                              .execute();
                          return WriterChain::Completion();
                      }});
    };
    // The files alternate, so the connection has to switch to the other file and back. One that
    // stayed with the first parameters would put all three tags into one file.
    write(m_params, QStringLiteral("first"));
    write(otherParams, QStringLiteral("second"));
    write(m_params, QStringLiteral("third"));
    ASSERT_TRUE(chain.waitUntilIdle(std::chrono::seconds(30)));
    EXPECT_EQ(writtenTags(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    Database db = Database::open(other);
    Statement query = db.prepare("SELECT Tag FROM Written");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.text(0), QStringLiteral("second"));
    EXPECT_FALSE(query.step());
}

} // namespace
