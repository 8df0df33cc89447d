#include "db/database_key.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "platform/registry.h"
#include "support/station_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace dbtest;

namespace {

// A first start that did not get as far as its schema: the key is in the
// settings (it is stored before the file is made) and the file is there.
class TfDmInterruptedStart : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        WriteRegString(kRegistryKey, kDbPasswordValue, testKeyText());
    }
    QString mainPath() const { return TfDm::files().mainDatabase; }

    // The next starts set the file up and find it complete afterwards.
    void expectStartsAgain()
    {
        for (int start = 0; start < 2; ++start) {
            try {
                TfDm dm;
            } catch (const DbError &error) {
                FAIL() << "start " << start + 1 << " after the interrupted one failed: " << error.what();
            }
        }
        Database db = Database::open(paramsWithKey(mainPath()));
        for (const char *table : {"Meter", "MeterData", "OtoOkumaJob", "SenaryoAksiyon", "MeterDisplay"})
            EXPECT_TRUE(db.tableExists(QLatin1String(table))) << table;
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 0);
    }
};

} // namespace

TEST_F(TfDmInterruptedStart, ProcessEndedAfterThePragmasOfTheFirstStart)
{
    // The first start runs in a child process that ends at once after the
    // pragmas, as a kill would: no rollback, no close, the journal left.
    EXPECT_EXIT(
        {
            TfDm::afterStartPragmas() = [] { ::_exit(42); };
            TfDm dm;
            ::_exit(1);
        },
        ::testing::ExitedWithCode(42), "");
    ASSERT_TRUE(QFileInfo::exists(mainPath())) << "the interrupted start made the file";
    {
        Database db = Database::open(paramsWithKey(mainPath()));
        ASSERT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), 0)
            << "the interrupted start left a file without schema";
    }
    expectStartsAgain();
}

TEST_F(TfDmInterruptedStart, EmptyFileWithAStoredKey)
{
    QFile empty(mainPath());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    expectStartsAgain();
}
