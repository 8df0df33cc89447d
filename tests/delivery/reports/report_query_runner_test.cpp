/*
 * Tests that work handed to the runner gets a database to run on and that its completion, with an
 * empty error text on success, arrives while the owner processes events. Destroying the runner
 * must stop a running statement and discard the completion still owed.
 */
#include "delivery/reports/report_query_runner.h"

#include "delivery_db_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>

#include <gtest/gtest.h>

namespace {

class ReportQueryRunnerTest : public DeliveryDbFixture
{
};

TEST_F(ReportQueryRunnerTest, ResultsAndErrorsComeBackOnTheOwnersThread)
{
    ReportQueryRunner runner(params());
    QStringList outcomes;
    int answer = 0;
    // No meters were added, so the count is 0 and the answer 41; -1 would mean that the statement
    // gave no row.
    runner.run([&](Database &own) {
        Statement query = own.prepare("SELECT COUNT(*) FROM Meter");
        answer = query.step() ? query.integer(0) + 41 : -1;
    }, [&](const QString &error) { outcomes << QStringLiteral("ok:") + error; });
    runner.run([](Database &own) { own.exec("SELECT nothing FROM NoSuchTable"); },
               [&](const QString &error) { outcomes << QStringLiteral("error:") + error; });
    QDeadlineTimer deadline(20000);
    while (runner.pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0], QStringLiteral("ok:"));
    EXPECT_EQ(answer, 41);
    EXPECT_TRUE(outcomes[1].startsWith(QStringLiteral("error:"))) << outcomes[1].toStdString();
    EXPECT_TRUE(outcomes[1].contains(QStringLiteral("NoSuchTable"))) << outcomes[1].toStdString();
}

TEST_F(ReportQueryRunnerTest, DestroyingTheRunnerInterruptsALongStatementAndDropsItsCompletion)
{
    std::atomic<bool> started = false;
    bool completed = false;
    {
        ReportQueryRunner runner(params());
        runner.run([&](Database &own) {
            started = true;
            // Counts far beyond anything a test would wait for.
            own.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n");
        }, [&](const QString &) { completed = true; });
        QDeadlineTimer deadline(20000);
        // Waits until the job has begun, so that the destructor meets running work instead of a
        // job still in the queue.
        while (!started && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(started);
    }
    // Gives a completion that was queued despite the destruction the chance to run and set
    // completed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);
}

} // namespace
