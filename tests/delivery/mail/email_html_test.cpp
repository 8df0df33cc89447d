/*
 * Builds report tables and a mail body from rows put into a database file, and compares the HTML
 * with exact fragments. Rows go in through two insert helpers, and the table builders select them
 * again by scenario, start time and an optional list of meters. The last test passes a table
 * builder's result on to the body builder. Because a fragment spans neighbouring cells or rows, it
 * checks order, escaping and number format together, so a small change of markup fails here too.
 */
#include "delivery/mail/email_html.h"

#include "db/database.h"
#include "db/main_schema.h"

#include "support/station_fixture.h"

#include <gtest/gtest.h>

namespace {

// A scenario (id 1) with meters 1 and 2; meter 3 is outside it.
class EmailHtmlTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        ConnectionParams params;
        params.path = productPath() + QStringLiteral("/kivodb32.dbz");
        params.key = QStringLiteral("123456");
        m_db.emplace(Database::open(params));
        main_schema::runNewFileList(*m_db);
        // Serial numbers run against the ids (meter 1 is SN-B, meter 2 is SN-A), so sorting by id
        // and sorting by serial number give different tables.
        m_db->exec("INSERT INTO Meter (Id, SerialNumber) VALUES (1, 'SN-B'), (2, 'SN-A'), (3, 'SN-C');"
                   "INSERT INTO Senaryo (Id, Ad) VALUES (1, 'Gece');"
                   "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, 1), (1, 2);");
    }

    // Every row gets the description 'T<1>', so escaping is exercised without the caller asking
    // for it. OR REPLACE lets a row that meets a unique key take the place of the earlier one.
    void index(int meter, const char *obis, const char *group, const char *readAt, const char *value,
               const char *history = "")
    {
        m_db->prepare("INSERT OR REPLACE INTO MeterTable (MeterId, ObisCode, ObisGrup, ReadAt, HistoriID, Val1, "
                      "Exponent, Description) VALUES (:m, :o, :g, :r, :h, :v, 'kWh', 'T<1>')")
            .bind(":m", meter)
            .bind(":o", QString::fromUtf8(obis))
            .bind(":g", QString::fromUtf8(group))
            .bind(":r", QString::fromUtf8(readAt))
            .bind(":h", QString::fromUtf8(history))
            .bind(":v", QString::fromUtf8(value))
            .execute();
    }

    // A plain INSERT, so several readings of one meter and code on the same day stay side by side;
    // the choice between them is left to the table builder.
    void display(int meter, const char *code, const char *at, const char *value)
    {
        m_db->prepare("INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1, Unit) "
                      "VALUES (:m, :a, :o, :v, 'V')")
            .bind(":m", meter)
            .bind(":a", QString::fromUtf8(at))
            .bind(":o", QString::fromUtf8(code))
            .bind(":v", QString::fromUtf8(value))
            .execute();
    }

    // Takes the ISO form with a "T", while the rows hold a space between date and time. Text that
    // does not parse gives an invalid QDateTime, not an error.
    static QDateTime at(const char *text) { return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate); }

    std::optional<Database> m_db;
};

} // namespace

TEST_F(EmailHtmlTest, ObisTableHoldsTheScenariosLatestValuesEscapedAndOrdered)
{
    // With the window opening at 09:30, the rows of 10:00 and 10:05 are in and the one of 09:00 is
    // out. SN-A must come first although it was inserted second and read later.
    index(1, "1.8.0", "", "2026-03-01 10:00:00", "100");
    index(2, "1.8.0", "", "2026-03-01 10:05:00", "<7&8>");
    index(2, "1.8.1", "1.8.1", "2026-03-01 09:00:00", "old"); // before the window
    index(3, "1.8.0", "", "2026-03-01 10:00:00", "outside");

    const QString table = BuildObisHtmlTable(*m_db, 1, at("2026-03-01T09:30:00"), std::nullopt);
    EXPECT_TRUE(table.startsWith(QStringLiteral("<h3>Okunan Endeks / OBIS Değerleri</h3><table border=\"1\"")));
    // The value "<7&8>" must become "&lt;7&amp;8&gt;": escaping it twice would give "&amp;lt;" and
    // fail as well.
    EXPECT_TRUE(table.contains(QStringLiteral("<tr><td>SN-A</td><td>1.8.0</td><td>T&lt;1&gt;</td>"
                                              "<td>&lt;7&amp;8&gt;</td><td>kWh</td></tr>"
                                              "<tr><td>SN-B</td><td>1.8.0</td>")))
        << table.toStdString();
    EXPECT_FALSE(table.contains(QStringLiteral("outside")));
    EXPECT_FALSE(table.contains(QStringLiteral("old")));

    // std::nullopt sets no limit on the meters, a list narrows them, and an empty list means no
    // meter at all. With nothing to show the result is an empty string, not a table with only a
    // header.
    EXPECT_FALSE(BuildObisHtmlTable(*m_db, 1, at("2026-03-01T09:30:00"), QList<int>{1}).contains(QStringLiteral("SN-A")));
    EXPECT_TRUE(BuildObisHtmlTable(*m_db, 1, at("2026-03-01T09:30:00"), QList<int>{}).isEmpty());
    EXPECT_TRUE(BuildObisHtmlTable(*m_db, 1, at("2026-03-02T00:00:00"), std::nullopt).isEmpty());
}

TEST_F(EmailHtmlTest, DisplayTableKeepsTheLastValueOfEachDay)
{
    // Three readings make two rows: 231 at 20:00 replaces 229 at 08:00 for 1 March, and 228 stands
    // alone for 2 March.
    display(1, "32.7.0", "2026-03-01 08:00:00", "229");
    display(1, "32.7.0", "2026-03-01 20:00:00", "231");
    display(1, "32.7.0", "2026-03-02 07:00:00", "228");

    const QString table = BuildDisplayHtmlTable(*m_db, 1, at("2026-03-01T00:00:00"), std::nullopt);
    EXPECT_TRUE(table.contains(QStringLiteral("<tr><td>SN-B</td><td>01.03.2026</td><td>32.7.0</td><td>231</td>"
                                              "<td>V</td></tr><tr><td>SN-B</td><td>02.03.2026</td>")))
        << table.toStdString();
    EXPECT_FALSE(table.contains(QStringLiteral("229")));
    EXPECT_TRUE(table.endsWith(QStringLiteral("</tbody></table>")));
}

TEST_F(EmailHtmlTest, BodyShowsOnlyTheHeadingWhenNoReadingsCameSinceTheRun)
{
    EmailBodyContent content;
    content.scenarioName = QStringLiteral("Gece <A&B>");
    content.scenarioId = 4;
    content.now = at("2026-03-01T10:00:00");
    // The run time and the current time differ by an hour so that the date line can tell them
    // apart: it shows 10:00, taken from now.
    content.runAt = at("2026-03-01T09:00:00");
    content.recipientLine = SingleRecipientLine(QStringLiteral("a<b>@example.org"));
    content.withTables = true;
    // No reading was inserted in this test, so this is an empty string and the heading is followed
    // directly by the footer.
    content.obisTable = BuildObisHtmlTable(*m_db, 1, content.runAt, std::nullopt);

    const QString body = BuildEmailBody(content);
    EXPECT_TRUE(body.contains(QStringLiteral("<b>Senaryo:</b> Gece &lt;A&amp;B&gt; (#4)<br/>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<b>Çalışma Tarihi:</b> 01.03.2026 10:00:00<br/>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<b>Alıcı:</b> a&lt;b&gt;@example.org</div>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<h3 style=\"margin-top:16px;\">Sayaç Okuma Verileri</h3><div class=\"footer\">")));

    content.withTables = false;
    EXPECT_FALSE(BuildEmailBody(content).contains(QStringLiteral("Sayaç Okuma Verileri")));
}
