/*
 * Imports an old binary meter file into a station database, with its decoder replaced by a reader
 * that hands back prepared records or throws. The import passes the serials it syncs and the lines
 * it logs to two callbacks, which gather them in the fixture across calls. The tests compare the
 * result code with the stored rows, those two lists and whether the file is still on disk.
 */
#include "app/meters/legacy_meter_import.h"
#include "app/meters/meter_store.h"
#include "db/tf_dm.h"
#include "support/station_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

class ScriptedReader final : public LegacyMeterFileReader
{
public:
    std::vector<LegacyMeter> read(const QString &) override
    {
        if (fail)
            throw std::runtime_error("unknown record layout");
        return records;
    }
    std::vector<LegacyMeter> records;
    bool fail = false;
};

class LegacyMeterImportTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        m_path = pathIn(QStringLiteral("Vlokme.dat"));
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The scripted reader ignores the path, so these bytes never turn into records; the file
        // is there to be found and removed.
        file.write("binary table");
    }
    void TearDown() override
    {
        m_dm.reset();
        StationFixture::TearDown();
    }

    LegacyImportResult import(LegacyMeterFileReader *reader)
    {
        ConnectionHold hold(m_dm->conQDB1());
        return importLegacyMeterFile(
            m_path, reader, hold.db(), [this](const MeterRow &row) { m_synced << row.SerialNumber; },
            [this](const QString &line) { m_log << line; });
    }

    std::vector<MeterRow> meters()
    {
        ConnectionHold hold(m_dm->conQDB1());
        return MeterStore::loadMeters(hold.db());
    }

    std::unique_ptr<TfDm> m_dm;
    QString m_path;
    QStringList m_synced;
    QStringList m_log;
};

} // namespace

TEST_F(LegacyMeterImportTest, ThreeRecordsBecomeThreeMetersOnceAndTheFileGoes)
{
    ScriptedReader reader;
    reader.records = {{QStringLiteral("111"), QStringLiteral("p1"), QStringLiteral("A")},
                      {QStringLiteral("222"), QStringLiteral("p2"), QStringLiteral("B")},
                      {QStringLiteral("333"), QStringLiteral("p3"), QStringLiteral("C")}};
    EXPECT_EQ(import(&reader), LegacyImportResult::Imported);
    const std::vector<MeterRow> rows = meters();
    ASSERT_EQ(rows.size(), 3u);
    for (const MeterRow &row : rows) {
        // The records carry three strings each and none of these values, so speed, multiplier and
        // type must be filled in on the way to the database.
        EXPECT_EQ(row.EndBaud, 19200);
        EXPECT_DOUBLE_EQ(row.Mult, 1000);
        EXPECT_EQ(row.MeterType, QStringLiteral("EMH"));
    }
    EXPECT_EQ(m_synced, (QStringList{QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("333")}));
    EXPECT_FALSE(QFileInfo::exists(m_path));
    // The same reader still offers its three records, but the file is gone: the second call ends
    // at NoFile and the count stays 3, not 6.
    EXPECT_EQ(import(&reader), LegacyImportResult::NoFile);
    EXPECT_EQ(meters().size(), 3u);
}

TEST_F(LegacyMeterImportTest, AFileThatCannotBeReadStaysAndNothingIsStored)
{
    EXPECT_EQ(import(nullptr), LegacyImportResult::NotReadable);
    ScriptedReader reader;
    reader.fail = true;
    EXPECT_EQ(import(&reader), LegacyImportResult::NotReadable);
    EXPECT_TRUE(QFileInfo::exists(m_path));
    EXPECT_TRUE(meters().empty());
    // One line from each failed call: index 0 belongs to the null reader, index 1 to the
    // exception, whose text must reach the log.
    ASSERT_EQ(m_log.size(), 2);
    EXPECT_TRUE(m_log[1].contains(QStringLiteral("unknown record layout")));
}
