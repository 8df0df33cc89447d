/*
 * Feeds single readout lines to buildIndexRow and compares the returned row cell by cell with the
 * expected one. The fixture first writes EMHtr.ini and EMHen.ini, from which the brand EMH and the
 * language number select the names that end up in the last column. The table of cases covers
 * codes, history, values, units and dates, and separate tests cover the clock format and the
 * header texts.
 */
#include "readings/index_rows.h"
#include "readings/sheet_time_text.h"

#include "support/station_fixture.h"

#include <QFile>

namespace {

template <typename Info>
std::string caseName(const Info &info)
{
    return info.param.name;
}

struct RowCase
{
    // Becomes part of the test's name through caseName, so it must be unique and made of ASCII
    // letters, digits and underscores.
    const char *name;
    const char *line;
    // 0 is Turkish, 1 English and 2 German, for the names as for the header.
    int lang;
    // Column order: full code, code without prefix and history, history number, value, unit, date
    // or other bracket, description.
    IndexSheetRow expected;
};

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

SheetValue txt(const char *text)
{
    return QString::fromUtf8(text);
}

const SheetValue none;

class IndexRowTest : public StationFixture, public ::testing::WithParamInterface<RowCase>
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // The last entry has nothing before its equals sign; the line "garbage", which yields no
        // code, is given this name.
        writeNames(QStringLiteral("EMHtr.ini"), "1.8.0=Aktif\n1.6.0=Maks\n0.9.1=Saat\nC.86.0=Durum\n=Bos\n");
        writeNames(QStringLiteral("EMHen.ini"), "1.8.0=Active\n1.6.0=Max\n10.4.0=Demand\n");
    }

    // Has to return void, because ASSERT_TRUE leaves the function with a bare return.
    void writeNames(const QString &file, const char *content)
    {
        QFile f(productPath() + u'/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when f goes out of scope, before a test reads the
        // names.
        f.write(content);
    }
};

std::string describe(const SheetValue &value)
{
    // get_if gives null for a type that is not held, so the first hit tells which kind of cell
    // this is.
    if (const auto *s = std::get_if<QString>(&value))
        return "text '" + s->toStdString() + "'";
    if (const auto *d = std::get_if<SheetNumber>(&value))
        return "number " + std::to_string(d->value) + " with " + std::to_string(d->decimals) + " decimals";
    if (const auto *w = std::get_if<QDateTime>(&value))
        return "date " + w->toString(Qt::ISODate).toStdString();
    return "empty";
}

TEST_P(IndexRowTest, BuildsTheRow)
{
    const IndexSheetRow row = buildIndexRow(q(GetParam().line), QStringLiteral("EMH"), GetParam().lang, QStringLiteral("HH:mm:ss"));
    // EXPECT_EQ goes on after a mismatch, so one run reports every wrong column; describe adds the
    // type, since text and a number can look alike.
    for (size_t i = 0; i < row.size(); ++i)
        EXPECT_EQ(row[i], GetParam().expected[i])
            << "column " << i << ": " << describe(row[i]) << " instead of " << describe(GetParam().expected[i]);
}

const QDateTime kMaxTime(QDate(2024, 3, 15), QTime(10, 15));

// Leading zeros go but the decimals are counted: 001234.567 becomes 1234.567 with 3 decimals,
// 000011 becomes 11 with 0. Code 10.4.0 differs: its second bracket is the value, kept as the text
// 00.456, and the first goes to the date column. Blanks at the end of a description are part of
// the expected text.
INSTANTIATE_TEST_SUITE_P(
    Lines, IndexRowTest,
    ::testing::Values(
        RowCase{"LongHistory", "1-0:1.8.0*03(001234.567*kWh)", 0,
                {txt("1-0:1.8.0*03"), txt("1.8.0"), txt("03"), SheetNumber{1234.567, 3}, txt("kWh"), none, txt("Aktif Geçmiş  ")}},
        RowCase{"MaximumDemandSelf", "1-1:1.6.0(000012.345*kW)(24-03-15 10:15)", 1,
                {txt("1-1:1.6.0"), txt("1.6.0"), none, SheetNumber{12.345, 3}, txt("kW"), kMaxTime, txt("Max Electric  Self ")}},
        RowCase{"MaximumDemandExternal", "1-0:1.6.0(000012.345*kW)(24-03-15 10:15)", 1,
                {txt("1-0:1.6.0"), txt("1.6.0"), none, SheetNumber{12.345, 3}, txt("kW"), kMaxTime, txt("Max Electric  External Meter ")}},
        RowCase{"MaximumDemandEarlier", "1-1:1.6.0*02(000011*kW)(24-02-10 08:00)", 1,
                {txt("1-1:1.6.0*02"), txt("1.6.0"), txt("02"), SheetNumber{11.0, 0}, txt("kW"), QDateTime(QDate(2024, 2, 10), QTime(8, 0)),
                 txt("Max Electric Pre-value  ")}},
        RowCase{"CurrentValueTotal", "1-15:1.8.0(000100*kWh)", 1,
                {txt("1-15:1.8.0"), txt("1.8.0"), none, SheetNumber{100.0, 0}, txt("kWh"), none, txt("Active Electric  Total  Actual  ")}},
        RowCase{"DemandPeriodTenFour", "1-1:10.4.0(00.123)(00.456*kW)", 1,
                {txt("1-1:10.4.0"), txt("10.4.0"), none, txt("00.456"), txt("kW"), txt("00.123"),
                 txt("Demand Electric  Self  Actual ")}},
        RowCase{"ClockCompact", "0.9.1(101530)", 0,
                {txt("0.9.1"), txt("0.9.1"), none, txt("10:15:30"), none, none, txt("Saat")}},
        RowCase{"ClockUnreadable", "0.9.1(xyz)", 0, {txt("0.9.1"), txt("0.9.1"), none, txt("xyz"), none, none, txt("Saat")}},
        RowCase{"Calendar", "0.9.2(240315)", 2,
                {txt("0.9.2"), txt("0.9.2"), none, QDateTime(QDate(2024, 3, 15), QTime(0, 0)), none, none, none}},
        RowCase{"MeterStatusClear", "C.86.0(00000000)", 0,
                {txt("C.86.0"), txt("C.86.0"), none, txt("00000000"), none, none, txt("Durum ")}},
        RowCase{"TextValue", "C.1.0(12345678)", 1,
                {txt("C.1.0"), txt("C.1.0"), none, txt("12345678"), none, none,
                 txt("not defined at EMHen.ini file ")}},
        RowCase{"NoBracket", "garbage", 0, {none, none, none, none, none, none, txt("Bos ")}},
        RowCase{"ShortValue", "1.8.0(001234.5*kWh)(x)", 0,
                {txt("1.8.0"), txt("1.8.0"), none, SheetNumber{1234.5, 1}, txt("kWh"), txt("x"), txt("Aktif")}},
        RowCase{"ShortHistory", "1.8.0*03(000999.5*kWh)", 0,
                {txt("1.8.0*03"), txt("1.8.0"), txt("03"), SheetNumber{999.5, 1}, txt("kWh"), none, txt("Aktif Geçmiş  ")}},
        RowCase{"BillingResetEarlier", "0.1.2*03(24-03-01 00:00)", 0,
                {txt("0.1.2*03"), txt("0.1.2"), txt("03"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)), none, none,
                 txt("EMHtr.ini dosyasında tanımlı değil Geçmiş  ")}}),
    caseName<::testing::TestParamInfo<RowCase>>);

TEST_F(IndexRowTest, ClockFollowsTheUsersLongTimeFormat)
{
    const IndexSheetRow row = buildIndexRow(QStringLiteral("0.9.1(221530)"), QStringLiteral("EMH"), 1,
                                            QStringLiteral("h:mm:ss AP"));
    // 22:15:30 on the 12-hour clock.
    EXPECT_EQ(row[3], SheetValue(QStringLiteral("10:15:30 PM")));
    // A locale that separates the fields otherwise still gets ":".
    EXPECT_EQ(buildIndexRow(QStringLiteral("0.9.1(221530)"), QStringLiteral("EMH"), 1, QStringLiteral("HH.mm.ss"))[3],
              SheetValue(QStringLiteral("22:15:30")));
    // The quoted h is literal text and stays; only the dot between minutes and seconds turns into
    // a colon.
    EXPECT_EQ(withColonTimeSeparators(QStringLiteral("HH'h'mm.ss t")), QStringLiteral("HH'h'mm:ss t"));
}

TEST_F(IndexRowTest, HeaderFollowsTheLanguage)
{
    // Header texts use the same column indexes as the cells of a row: 2 is the history number, 5
    // the date.
    const IndexSheetRow tr = indexSheetHeader(0);
    EXPECT_EQ(tr[0], txt("OBIS KODU"));
    EXPECT_EQ(tr[5], txt("Oluşma Tarihi"));
    EXPECT_EQ(indexSheetHeader(2)[0], txt("OBIS-CODE"));
    EXPECT_EQ(indexSheetHeader(1)[2], txt("Historical ID"));
}

} // namespace
