// A start whose database cannot be written (a full disk, a disk that fails)
// is told as such, without the advice for a damaged file to move it away.

#include "app/start_failure_texts.h"
#include "db/database.h"
#include "db/tf_dm.h"

#include "support/child_process_writes.h"
#include "support/station_fixture.h"

#include <sqlite3.h>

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

struct FailureCase
{
    const char *name;
    int code;
    bool disk;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class StartFailureKinds : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(StartFailureKinds, TheTextFitsWhatFailed)
{
    const FailureCase &c = GetParam();
    const QString reason = QStringLiteral("/srv/Vemra-Lok/kivodb32.dbz: the reason");
    for (int dil = 0; dil <= 2; ++dil) {
        const QString text = startDatabaseFailureText(DbError(reason.toStdString(), c.code), dil);
        EXPECT_TRUE(text.contains(reason)) << dil;
        EXPECT_EQ(advisesMovingAway(text), !c.disk) << dil << ' ' << text.toStdString();
        EXPECT_EQ(text == diskFailureText(reason, dil), c.disk) << dil;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, StartFailureKinds,
                         ::testing::Values(FailureCase{"Full", SQLITE_FULL, true},
                                           FailureCase{"WriteFailed", SQLITE_IOERR_WRITE, true},
                                           FailureCase{"InputOutput", SQLITE_IOERR, true},
                                           FailureCase{"NotADatabase", SQLITE_NOTADB, false},
                                           FailureCase{"Damaged", SQLITE_CORRUPT, false},
                                           FailureCase{"CannotOpen", SQLITE_CANTOPEN, false}),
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
                throw std::runtime_error(startDatabaseFailureText(error, 1).toStdString());
            }
        },
        1024);
    ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
    ASSERT_TRUE(outcome.threw) << "the start went through";
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("The disk of the database is full or fails to write.")))
        << outcome.message.toStdString();
    EXPECT_FALSE(advisesMovingAway(outcome.message)) << outcome.message.toStdString();
}

} // namespace
