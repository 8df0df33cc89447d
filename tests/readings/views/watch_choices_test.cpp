/*
 * Tests the lists from which codes and meters are chosen for the watch screen. ObisChoiceList is
 * checked in memory first: its check and store flags, and moving several selected items at once.
 * The fixture tests then load choices from the database, change them, save them and read the
 * tables back, so the order and flags must survive the round trip.
 */
#include "readings/views/watch_choices.h"

#include "readings/readings_db_fixture.h"

#include <gtest/gtest.h>

namespace {

// Each item starts without a description and with both flags off.
QList<ObisChoice> items(std::initializer_list<const char *> codes)
{
    QList<ObisChoice> list;
    for (const char *code : codes)
        list.append({QString::fromUtf8(code), {}, false, false});
    return list;
}

QStringList codesOf(const ObisChoiceList &list)
{
    QStringList codes;
    for (const ObisChoice &item : list.items())
        codes << item.code;
    return codes;
}

class WatchChoices : public ReadingsDbFixture
{
};

} // namespace

TEST(ObisChoiceList, StoreFlagFollowsTheCheckBox)
{
    ObisChoiceList list(items({"1.8.0", "2.8.0"}));
    // Storing implies being checked, so turning store on checks the item too. Unchecking it below
    // takes store away again.
    list.toggleStore(0);
    EXPECT_TRUE(list.items()[0].checked);
    EXPECT_TRUE(list.items()[0].store);
    list.setChecked(0, false);
    EXPECT_FALSE(list.items()[0].store);
    list.toggleStore(1);
    list.clear();
    EXPECT_FALSE(list.items()[1].checked || list.items()[1].store);
    list.checkAll();
    EXPECT_TRUE(list.items()[0].checked && list.items()[1].checked);
    // Checking everything leaves the store flags as they were, here off after clear.
    EXPECT_FALSE(list.items()[0].store);
}

TEST(ObisChoiceList, MovesSeparateSelectionsAndStopsAtTheEdges)
{
    ObisChoiceList list(items({"a", "b", "c", "d", "e"}));
    // The result gives the new positions of the moved items, so a caller can select them again.
    EXPECT_EQ(list.moveUp({1, 3}), (QList<int>{0, 2}));
    EXPECT_EQ(codesOf(list), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("d"),
                                          QStringLiteral("c"), QStringLiteral("e")}));
    // The item at 0 can't move and stays, while the one at 2 still goes up: b a d c e becomes b d
    // a c e. The next call has the edge at 4 and moves d back down.
    list.moveUp({0, 2});
    EXPECT_EQ(codesOf(list).first(), QStringLiteral("b"));
    list.moveDown({4, 1});
    EXPECT_EQ(codesOf(list)[1], QStringLiteral("a"));
    // Neighbours move down from the bottom: c goes to 4 first, then d to 3. In the other order
    // they would only swap with each other. The positions come back in that order.
    EXPECT_EQ(list.moveDown({2, 3}), (QList<int>{4, 3}));
    EXPECT_EQ(codesOf(list), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("e"),
                                          QStringLiteral("d"), QStringLiteral("c")}));
}

TEST_F(WatchChoices, ChosenCodesComeFirstAndOnlyCheckedOnesAreSaved)
{
    const int meter = addMeter(QStringLiteral("1"));
    Database db = open();
    db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Description) VALUES "
               "(:m, '1.8.0', '', '1.8.0', 'Import'), (:m, '32.7.0', '', '32.7.0', '')")
        .bind(":m", meter)
        .execute();
    // 99.9.9 has no index row, yet it must still load because it was chosen earlier.
    db.exec("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES ('99.9.9', 0, 1), ('32.7.0', 1, 0)");

    const QList<ObisChoice> loaded = loadObisChoices(db);
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].text(), QStringLiteral("99.9.9"));
    EXPECT_TRUE(loaded[0].checked && loaded[0].store);
    EXPECT_EQ(loaded[2].text(), QStringLiteral("1.8.0  -  Import"));
    EXPECT_FALSE(loaded[2].checked);

    ObisChoiceList list(loaded);
    list.setChecked(0, false);
    list.toggleStore(2);
    saveObisChoices(db, list.items());
    QStringList saved;
    Statement rows = db.prepare("SELECT ObisCode, SortOrder, Kaydet FROM EkranObis ORDER BY SortOrder");
    while (rows.step())
        saved << QStringLiteral("%1|%2|%3").arg(rows.text(0)).arg(rows.integer(1)).arg(rows.integer(2));
    // The unchecked 99.9.9 is gone and SortOrder is numbered again from 0. Toggling store on 1.8.0
    // also checked it, so it is saved with Kaydet 1.
    EXPECT_EQ(saved, (QStringList{QStringLiteral("32.7.0|0|0"), QStringLiteral("1.8.0|1|1")}));

    removeObisChoice(db, QStringLiteral("32.7.0"));
    EXPECT_EQ(loadObisChoices(db).first().code, QStringLiteral("1.8.0"));
}

TEST_F(WatchChoices, MetersAreSavedInDescriptionOrder)
{
    // B is stored before A, so insertion order can't pass for description order.
    const int b = addMeter(QStringLiteral("B"));
    const int a = addMeter(QStringLiteral("A"));
    Database db = open();
    QList<MeterChoice> meters = loadMeterChoices(db);
    ASSERT_EQ(meters.size(), 2);
    EXPECT_EQ(meters[0].text, QStringLiteral("Meter A (A)"));
    meters[0].checked = true;
    meters[1].checked = true;
    saveMeterChoices(db, meters);
    Statement rows = db.prepare("SELECT MeterId FROM EkranSayac ORDER BY SortOrder");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), a);
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), b);
    EXPECT_TRUE(loadMeterChoices(db)[1].checked);
}
