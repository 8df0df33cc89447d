/*
 * Checks how channel labels are built from a meter's stored channel rows and a names file, and how
 * many channel columns a result row really uses. The fixture writes rows into a scenario database,
 * and the functions under test read them back through a connection the test opens. The counting
 * tests run the same checks over two queries that share one column layout. Two short tests cover
 * the scope filter text and the stored date form.
 */
#include "delivery/postactions/channel_labels.h"
#include "delivery/postactions/post_action_log.h"

#include "readings/qt_printers.h"
#include "support/scenario_db_fixture.h"

#include <QFile>

namespace {

class ChannelLabelsTest : public ScenarioDbFixture
{
protected:
    int meterOfType(const QString &type)
    {
        const int id = addMeter(QStringLiteral("S1"));
        Database db = open();
        db.prepare("UPDATE Meter SET MeterType = :t WHERE Id = :id").bind(":t", type).bind(":id", id).execute();
        return id;
    }
    // The index counts from 1, so row 1 ends up in labels[0]. The profile is fixed to P.01, the
    // one the tests ask for.
    void channel(int meterId, int index, const QString &obis, const QString &unit, const QString &name)
    {
        Database db = open();
        db.prepare("INSERT OR REPLACE INTO MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd) "
                   "VALUES (:m, 'P.01', :i, :o, :u, :n)")
            .bind(":m", meterId)
            .bind(":i", index)
            .bind(":o", obis)
            .bind(":u", unit)
            .bind(":n", name)
            .execute();
    }
};

TEST_F(ChannelLabelsTest, TheFourKindsOfLabel)
{
    const int meter = meterOfType(QStringLiteral("EMH"));
    QFile names(productPath() + QStringLiteral("/EMHtr.ini"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write("2.8.0=Veris\n");
    // Closing flushes the names to disk before BuildChannelLabels looks for them.
    names.close();
    channel(meter, 1, QStringLiteral("1.5.0"), QString(), QStringLiteral("Güç"));
    channel(meter, 2, QStringLiteral("2.8.0"), QStringLiteral("kWh"), QString());
    channel(meter, 3, QStringLiteral("1.8.0"), QStringLiteral("kWh"), QString()); // not in the file
    channel(meter, 5, QString(), QString(), QString());
    // This name is itself a notice, in Turkish, that the file has no entry. It counts as no name,
    // so with no code either the label falls back to "c6".
    channel(meter, 6, QString(), QString(), QStringLiteral("EMHtr.ini dosyasında tanımlı değil"));
    channel(meter, 40, QStringLiteral("9.9.9"), QString(), QString());
    Database db = open();
    const QStringList labels = BuildChannelLabels(meter, QStringLiteral("P.01"), 32, &db);
    ASSERT_EQ(labels.size(), 32);
    EXPECT_EQ(labels[0], QStringLiteral("1.5.0 Güç"));
    EXPECT_EQ(labels[1], QStringLiteral("2.8.0 Veris [kWh]"));
    EXPECT_EQ(labels[2], QStringLiteral("1.8.0 [kWh]"));
    // Channel 4 has no row at all and stays empty, whereas channel 5 has a row with nothing in it
    // and gets "c5".
    EXPECT_EQ(labels[3], QString());
    EXPECT_EQ(labels[4], QStringLiteral("c5"));
    EXPECT_EQ(labels[5], QStringLiteral("c6"));
    EXPECT_EQ(labels.mid(6).join(QString()), QString()) << "index 40 lies outside 32 channels";
}

TEST_F(ChannelLabelsTest, WithoutAConnectionTheLabelsAreEmpty)
{
    // Leaving out the connection still gives one empty entry per requested channel, so callers can
    // index the list.
    const QStringList labels = BuildChannelLabels(1, QStringLiteral("P.01"), 3);
    EXPECT_EQ(labels, (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(BuildChannelLabels(1, QStringLiteral("P.01"), 0).isEmpty());
}

// Every query that the posters and writers count channels on puts three
// leading columns before the channel columns.
struct CountCase
{
    const char *name;
    const char *sql;
};

// The database helpers come from ChannelLabelsTest, which is already a test fixture, so the
// parameter is added through WithParamInterface and not through TestWithParam.
class UsedChannelCountTest : public ChannelLabelsTest, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(UsedChannelCountTest, CountsFromTheFourthColumn)
{
    const int meter = addMeter(QStringLiteral("S1"));
    exec("INSERT INTO MeterData (MeterId, MeterDateTime, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, "
         "c14, c15, c16) VALUES (1, '2025-03-10 10:00:00', 1, 2, 3, 4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL)");
    exec("INSERT INTO MeterDataExt (MeterId, MeterDateTime, c1, c2, c3, c4) VALUES (1, '2025-03-10 10:00:00', 1, 2, 3, 4)");
    // Sets the unused channels to NULL explicitly, so the count does not depend on what the table
    // fills in by default.
    exec("UPDATE MeterDataExt SET c5 = NULL, c6 = NULL, c7 = NULL, c8 = NULL, c9 = NULL, c10 = NULL, c11 = NULL, "
         "c12 = NULL, c13 = NULL, c14 = NULL, c15 = NULL, c16 = NULL");
    // The inserts above name meter 1 literally, and the joined query finds a row only if the new
    // meter really has that id.
    ASSERT_EQ(meter, 1);
    Database db = open();
    Statement q = db.prepare(GetParam().sql);
    ASSERT_TRUE(q.step());
    QStringList labels;
    for (int i = 0; i < 16; ++i)
        labels << QString();
    // c1 to c4 hold values. Starting one column too early would count ReadAt as well and give 5,
    // one too late would give 3.
    EXPECT_EQ(UsedChannelCount(q, labels, 16), 4);
    labels[9] = QStringLiteral("1.8.0");
    // The result is the position of the last used channel, not the number of used ones: a label on
    // channel 10 gives 10 although channels 5 to 9 are empty. A label of blanks does not count.
    EXPECT_EQ(UsedChannelCount(q, labels, 16), 10);
    labels[9] = QStringLiteral("  ");
    EXPECT_EQ(UsedChannelCount(q, labels, 16), 4);
}

const CountCase kCountQueries[] = {
    {"LoadProfileP01",
     "SELECT m.SerialNumber, d.MeterDateTime, d.ReadAt, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8, d.c9, d.c10, "
     "d.c11, d.c12, d.c13, d.c14, d.c15, d.c16 FROM MeterData d INNER JOIN Meter m ON m.Id = d.MeterId"},
    {"LoadProfileExt",
     "SELECT d.MeterId, d.MeterDateTime, d.ReadAt, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8, d.c9, d.c10, "
     "d.c11, d.c12, d.c13, d.c14, d.c15, d.c16 FROM MeterDataExt d"},
};

INSTANTIATE_TEST_SUITE_P(Queries, UsedChannelCountTest, ::testing::ValuesIn(kCountQueries),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(MeterScopeFilter, NamesTheParameterOfItsScope)
{
    const std::string recent = MeterScopeFilter(0);
    const std::string scenario = MeterScopeFilter(7);
    EXPECT_NE(recent.find(":rtime"), std::string::npos);
    EXPECT_EQ(recent.find(":sid"), std::string::npos);
    EXPECT_NE(scenario.find(":sid"), std::string::npos);
    // The blanks at the ends let the filter be joined into a longer SQL text without running into
    // its neighbours.
    EXPECT_EQ(recent.front(), ' ');
    EXPECT_EQ(scenario.back(), ' ');
}

TEST(DbDateTimeText, IsTheStoredForm)
{
    // The 500 milliseconds are cut off, not rounded up, and month and seconds are padded to two
    // digits.
    EXPECT_EQ(DbDateTimeText(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 500))), QStringLiteral("2025-01-31 14:05:09"));
}

} // namespace
