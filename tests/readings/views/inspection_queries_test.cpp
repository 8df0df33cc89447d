/*
 * Runs the inspection page's read queries directly on a database holding one meter and checks
 * which rows they return. The same March range is used for the screen log, the events and the
 * notifications, which differ in how they treat its end. Further tests cover the row limit for
 * notifications, the order and descriptions of the screen log filter, the way a chosen filter item
 * turns back into a code, and the month range.
 */
#include "readings/stored_time.h"
#include "readings/views/inspection_queries.h"

#include "readings/readings_db_fixture.h"

#include <gtest/gtest.h>

namespace {

class InspectionQueries : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        m_meter = addMeter(QStringLiteral("100"));
    }

    // The end is the first instant of April, so a row stamped exactly there tells an included end
    // from an excluded one.
    const StoredRange kMarch{QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-04-01 00:00:00")};
    int m_meter = 0;
};

} // namespace

TEST_F(InspectionQueries, ScreenLogExcludesTheRangeEndWhileEventsAndNotificationsIncludeIt)
{
    Database db = open();
    db.prepare("INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1, Unit) VALUES "
               "(:m, '2024-03-31 23:00:00', '1.8.0', '5', 'kWh'), (:m, '2024-04-01 00:00:00', '1.8.0', '6', 'kWh'), "
               "(:m, '2024-03-31 23:00:00', '32.7.0', '230', 'V')")
        .bind(":m", m_meter)
        .execute();
    // One event sits on the range end and is kept; the other is a second before the start and
    // drops out.
    db.prepare("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES "
               "(:m, 'P.210', '2024-04-01 00:00:00', 'x'), (:m, 'P.210', '2024-02-29 23:59:59', 'y')")
        .bind(":m", m_meter)
        .execute();
    db.prepare("INSERT INTO ReadNotification (MeterId, NotificationType, Severity, Source, SystemAt, Message, CreatedAt) "
               "VALUES (:m, 'READ_ERROR', 'ERROR', :src, '2024-04-01 00:00:00', 'zaman asimi', '2024-04-01 00:00:00')")
        .bind(":m", m_meter)
        .bind(":src", QString(60, u'S'))
        .execute();

    const ViewRows screen = queryScreenLog(db, m_meter, kMarch, QString());
    // The 1 April row is left out. The two that remain share one time, and 1.8.0 is listed before
    // 32.7.0. An empty code means no filter.
    EXPECT_EQ(screen.rows.size(), 2);
    EXPECT_EQ(screen.value(0, QStringLiteral("ObisCode")).toString(), QStringLiteral("1.8.0"));
    EXPECT_EQ(queryScreenLog(db, m_meter, kMarch, QStringLiteral("32.7.0")).rows.size(), 1);

    const ViewRows events = queryEvents(db, m_meter, kMarch);
    ASSERT_EQ(events.rows.size(), 1);
    EXPECT_EQ(events.value(0, QStringLiteral("EventCode")).toString(), QStringLiteral("x"));

    const ViewRows notes = queryNotifications(db, m_meter, kMarch);
    ASSERT_EQ(notes.rows.size(), 1);
    // The source was stored with 60 characters and is cut to 40.
    EXPECT_EQ(notes.value(0, QStringLiteral("Source")).toString().size(), 40);
    // The message column is put together from severity, type and text.
    EXPECT_EQ(notes.value(0, QStringLiteral("Message")).toString(), QStringLiteral("ERROR | READ_ERROR | zaman asimi"));
}

TEST_F(InspectionQueries, NotificationsStopAtFiveHundred)
{
    Database db = open();
    Statement insert = db.prepare("INSERT INTO ReadNotification (MeterId, NotificationType, SystemAt, CreatedAt) "
                                  "VALUES (:m, 'T', '2024-03-05 10:00:00', '2024-03-05 10:00:00')");
    // The binding is made once and stays in place; reset only readies the statement for its next
    // run.
    insert.bind(":m", m_meter);
    for (int i = 0; i < 510; ++i) {
        insert.execute();
        insert.reset();
    }
    const ViewRows notes = queryNotifications(db, m_meter, kMarch);
    // Ten more rows were stored than the limit lets through.
    ASSERT_EQ(notes.rows.size(), 500);
    // The times are all equal, so the order falls to the Id, higher ones first.
    EXPECT_GT(notes.value(0, QStringLiteral("Id")).toInt(), notes.value(1, QStringLiteral("Id")).toInt());
    // No severity was stored, which shows as INFO, and the missing text leaves the last separator
    // at the end.
    EXPECT_EQ(notes.value(0, QStringLiteral("Message")).toString(), QStringLiteral("INFO | T | "));
}

TEST_F(InspectionQueries, FilterListsWatchScreenCodesFirstWithTheirDescriptions)
{
    Database db = open();
    db.prepare("INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1) VALUES "
               "(:m, '2024-03-01 00:00:00', '1.8.0', '1'), (:m, '2024-03-01 00:00:00', '0.9.1', '1'), "
               "(:m, '2024-03-01 00:00:00', '32.7.0', '1'), (:m, '2024-03-02 00:00:00', '32.7.0', '2')")
        .bind(":m", m_meter)
        .execute();
    db.exec("INSERT INTO EkranObis (ObisCode, SortOrder) VALUES ('32.7.0', 0)");
    db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Description) VALUES "
               "(:m, '1.8.0*1', '1.8.0', '1.8.0*1', 'Zeta'), (:m, '1.8.0', '1.8.0', '1.8.0', 'Alpha')")
        .bind(":m", m_meter)
        .execute();

    const QString dash = codeTitleSeparator();
    // 32.7.0 leads because it is in EkranObis, and appears once although it was logged twice. The
    // others follow by code, so 0.9.1 precedes 1.8.0 despite being inserted later. A code with no
    // description stands alone.
    EXPECT_EQ(screenLogFilterItems(db, m_meter),
              (QStringList{QStringLiteral("32.7.0"), QStringLiteral("0.9.1"), QStringLiteral("1.8.0") + dash + QStringLiteral("Alpha")}));
    // Positions count from the entry for all codes at 0, which screenLogFilterItems doesn't return
    // itself. The third item above is therefore 3, and its description is cut off again. Position
    // 0 gives an empty code, which queryScreenLog takes as no filter.
    EXPECT_EQ(screenLogFilterCode(QStringLiteral("1.8.0") + dash + QStringLiteral("Alpha"), 3), QStringLiteral("1.8.0"));
    EXPECT_EQ(screenLogFilterCode(QStringLiteral("0.9.1"), 2), QStringLiteral("0.9.1"));
    EXPECT_EQ(screenLogFilterCode(QStringLiteral("Tümü"), 0), QString());
}

// A watched code's description comes from the index rows of every meter
// under that group key, not only from the shown meter's own rows.
TEST_F(InspectionQueries, FilterDescriptionsComeFromEveryMetersIndexRows)
{
    const int other = addMeter(QStringLiteral("200"));
    Database db = open();
    db.prepare("INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1) VALUES "
               "(:m, '2024-03-01 00:00:00', '1.8.0', '1'), (:m, '2024-03-01 00:00:00', '32.7.0', '1')")
        .bind(":m", m_meter)
        .execute();
    // Alpha belongs to the other meter and has a longer code, but shares the group key 1.8.0 and
    // is chosen over this meter's own Zeta. The 32.7.0 row has an empty group, so its description
    // has to be found by the code itself.
    db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Description) VALUES "
               "(:m, '1.8.0', '1.8.0', '1.8.0', 'Zeta'), (:o, '1-0:1.8.0*01', '1.8.0', '01', 'Alpha'), "
               "(:o, '32.7.0', '', '32.7.0', 'Gerilim L1')")
        .bind(":m", m_meter)
        .bind(":o", other)
        .execute();

    const QString dash = codeTitleSeparator();
    EXPECT_EQ(screenLogFilterItems(db, m_meter),
              (QStringList{QStringLiteral("1.8.0") + dash + QStringLiteral("Alpha"),
                           QStringLiteral("32.7.0") + dash + QStringLiteral("Gerilim L1")}));
}

TEST_F(InspectionQueries, MonthRangeEndsAtTheFirstOfTheNextMonth)
{
    // December is the case where the year has to change too: the range ends on 1 January 2025.
    const auto [from, to] = monthRangeOf(QDate(2024, 12, 17));
    EXPECT_EQ(storedTimeText(from), QStringLiteral("2024-12-01 00:00:00"));
    EXPECT_EQ(storedTimeText(to), QStringLiteral("2025-01-01 00:00:00"));
}
