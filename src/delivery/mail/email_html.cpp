/*
 * Builds the HTML of a message: two tables read from the database, and the document around them.
 * Each table function puts the same window test into its statement twice, for the row itself and
 * for the search for a later one, binds the shared parameters and turns the rows into markup.
 * BuildEmailBody runs no query; it joins what its caller has prepared. It escapes the scenario
 * name itself but inserts the recipient line and the tables as they are, so those must arrive as
 * finished HTML.
 */
#include "delivery/mail/email_html.h"

#include "db/database.h"

#include <QStringList>

namespace {

// Leaves the table open: the code that uses it has to add the closing tag.
const QString kTableStart = QStringLiteral(
    "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\" "
    "style=\"border-collapse:collapse;font-family:Arial,sans-serif;font-size:12px;\">");

// The stored times are compared as text, which works because this form has a fixed width and puts
// the largest unit first. Milliseconds are cut off, so a start at 10:15:30.750 still takes a row
// stamped 10:15:30.
QString sqlTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ",3,7," for a list; the statements find a meter by its ",id," in it.
QString idListText(const QList<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    // The outer commas keep 3 from being found in ",13,37,". An empty list gives ",,", in which no
    // id is found, hence no rows.
    return u',' + parts.join(u',') + u',';
}

// The rows of a table a message takes: read since the window's start, or
// inside a delivery's row-id range; `alias` names the table in the statement.
QString windowTest(const QString &alias, const QString &stamp, const std::optional<RowIdRange> &rows)
{
    // The lower end is excluded and the upper included: after 100 and up to 120 takes the rows 101
    // to 120, so a range that starts at 120 repeats none of them.
    if (rows)
        return QStringLiteral("%1.rowid > :after AND %1.rowid <= :upto").arg(alias);
    return QStringLiteral("%1.%2 >= :rtime").arg(alias, stamp);
}

// Counterpart of windowTest: both must get the same `rows`, or the names bound here differ from
// those in the statement. A name that stands in both window tests is bound once.
void bindScope(Statement &statement, int scenarioId, const QDateTime &since, const MeterIdFilter &meterIds,
               const std::optional<RowIdRange> &rows)
{
    if (rows)
        statement.bind(":after", rows->after).bind(":upto", rows->upTo);
    else
        statement.bind(":rtime", sqlTime(since));
    statement.bind(":sid", scenarioId);
    // Without a filter this switches the id test off, and the list bound next no longer matters.
    statement.bind(":all", !meterIds.has_value());
    statement.bind(":ids", meterIds ? idListText(*meterIds) : QString());
}

// Closes a cell that the caller has opened; it does not write the opening tag.
QString cell(const QString &value)
{
    return HtmlEscape(value) + QStringLiteral("</td>");
}

// "dd.mm.yyyy" of a stored "yyyy-mm-dd hh:nn:ss" text.
QString dayText(const QString &stored)
{
    // "2024-03-07 12:30:00" gives "07.03.2024". Only the length is checked: a text shorter than
    // ten characters comes back unchanged.
    const QString date = stored.left(10);
    if (date.size() != 10)
        return stored;
    return date.mid(8, 2) + u'.' + date.mid(5, 2) + u'.' + date.left(4);
}

} // namespace

QString HtmlEscape(const QString &text)
{
    QString escaped = text;
    // The ampersand goes first, because the other replacements bring in ampersands of their own;
    // done last, it would turn "&lt;" into "&amp;lt;".
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    escaped.replace(u'"', QStringLiteral("&quot;"));
    return escaped;
}

QString BuildObisHtmlTable(Database &db, int scenarioId, const QDateTime &since, const MeterIdFilter &meterIds,
                           const std::optional<RowIdRange> &marked)
{
    // A row stays only if no later one of the same meter, key and history id exists in the same
    // window; of 08:00 and 09:00 only 09:00 is left, while equal times both stay. The inner window
    // test matters: without it a newer row outside the range would push out the last row inside
    // it. The key is the group, or the code where the group is empty. EXISTS on the scenario's
    // meters, unlike a join, cannot double a row.
    const QString sql =
        QStringLiteral(
            "SELECT m.SerialNumber, CASE WHEN COALESCE(t.ObisGrup, '') = '' THEN t.ObisCode ELSE t.ObisGrup END "
            "AS ObisKey, t.Description, t.Val1, t.Exponent "
            "FROM MeterTable t JOIN Meter m ON m.Id = t.MeterId "
            "WHERE %1 "
            "AND EXISTS (SELECT 1 FROM SenaryoSayac ss WHERE ss.MeterId = m.Id AND ss.SenaryoId = :sid) "
            "AND (:all = 1 OR instr(:ids, ',' || t.MeterId || ',') > 0) "
            "AND NOT EXISTS (SELECT 1 FROM MeterTable later WHERE later.MeterId = t.MeterId "
            "  AND (CASE WHEN COALESCE(later.ObisGrup, '') = '' THEN later.ObisCode ELSE later.ObisGrup END) "
            "    = (CASE WHEN COALESCE(t.ObisGrup, '') = '' THEN t.ObisCode ELSE t.ObisGrup END) "
            "  AND later.HistoriID = t.HistoriID AND %2 AND later.ReadAt > t.ReadAt) "
            "ORDER BY m.SerialNumber, ObisKey")
            .arg(windowTest(QStringLiteral("t"), QStringLiteral("ReadAt"), marked),
                 windowTest(QStringLiteral("later"), QStringLiteral("ReadAt"), marked));
    Statement rows = db.prepare(sql.toStdString());
    bindScope(rows, scenarioId, since, meterIds, marked);

    QString table;
    while (rows.step()) {
        table += QStringLiteral("<tr><td>");
        table += cell(rows.text(0)) + QStringLiteral("<td>") + cell(rows.text(1)) + QStringLiteral("<td>")
                 + cell(rows.text(2)) + QStringLiteral("<td>") + cell(rows.text(3)) + QStringLiteral("<td>")
                 + HtmlEscape(rows.text(4)) + QStringLiteral("</td></tr>");
    }
    // No rows, no heading: the caller can add the result without a test.
    if (table.isEmpty())
        return {};
    return QStringLiteral("<h3>Okunan Endeks / OBIS Değerleri</h3>") + kTableStart
           + QStringLiteral("<tr><th>Seri No</th><th>OBIS</th><th>Açıklama</th><th>Değer</th><th>Birim</th></tr>")
           + table + QStringLiteral("</table>");
}

QString BuildDisplayHtmlTable(Database &db, int scenarioId, const QDateTime &since, const MeterIdFilter &meterIds,
                              const std::optional<RowIdRange> &marked)
{
    // Here the first ten characters of the stamp, the day, belong to the group. A code read at
    // 08:00 and 20:00 on the 5th and at 07:00 on the 6th gives two rows, 20:00 and 07:00.
    const QString sql =
        QStringLiteral(
            "SELECT m.SerialNumber, d.LastReadDateTime, d.ObisCode, d.Val1, d.Unit "
            "FROM MeterDisplay d JOIN Meter m ON m.Id = d.MeterId "
            "WHERE %1 "
            "AND EXISTS (SELECT 1 FROM SenaryoSayac ss WHERE ss.MeterId = m.Id AND ss.SenaryoId = :sid) "
            "AND (:all = 1 OR instr(:ids, ',' || d.MeterId || ',') > 0) "
            "AND NOT EXISTS (SELECT 1 FROM MeterDisplay later WHERE later.MeterId = d.MeterId "
            "  AND later.ObisCode = d.ObisCode "
            "  AND substr(later.LastReadDateTime, 1, 10) = substr(d.LastReadDateTime, 1, 10) "
            "  AND %2 AND later.LastReadDateTime > d.LastReadDateTime) "
            "ORDER BY m.SerialNumber, d.LastReadDateTime, d.ObisCode")
            .arg(windowTest(QStringLiteral("d"), QStringLiteral("LastReadDateTime"), marked),
                 windowTest(QStringLiteral("later"), QStringLiteral("LastReadDateTime"), marked));
    Statement rows = db.prepare(sql.toStdString());
    bindScope(rows, scenarioId, since, meterIds, marked);

    QString table;
    while (rows.step()) {
        // Only the day is shown, though the rows are sorted by the full stamp.
        table += QStringLiteral("<tr><td>") + HtmlEscape(rows.text(0)) + QStringLiteral("</td><td>")
                 + HtmlEscape(dayText(rows.text(1))) + QStringLiteral("</td><td>") + HtmlEscape(rows.text(2))
                 + QStringLiteral("</td><td>") + HtmlEscape(rows.text(3)) + QStringLiteral("</td><td>")
                 + HtmlEscape(rows.text(4)) + QStringLiteral("</td></tr>");
    }
    if (table.isEmpty())
        return {};
    return QStringLiteral("<h3>Günlük Son Ekran Değerleri</h3>") + kTableStart
           + QStringLiteral("<thead><tr><th>Seri No</th><th>Gün</th><th>OBIS</th><th>Değer</th><th>Birim</th></tr>"
                            "</thead><tbody>")
           + table + QStringLiteral("</tbody></table>");
}

QString SingleRecipientLine(const QString &address)
{
    // Escaped here, since the body takes the line as it is.
    return QStringLiteral("<b>Alıcı:</b> ") + HtmlEscape(address);
}

QString BulkRecipientLine(int addressCount)
{
    return QStringLiteral("<b>Toplam Alıcı:</b> %1").arg(addressCount);
}

QString BuildEmailBody(const EmailBodyContent &content)
{
    const QString stamp = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    // Opens the info block, which is closed after the recipient line; the footer closes body and
    // document.
    QString body = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><style>body{font-family:Arial,sans-serif;font-size:13px;"
        "color:#222;}h2{color:#1a56db;} .info{color:#555;margin-bottom:12px;} .footer{color:#aaa;font-size:11px;"
        "margin-top:16px;border-top:1px solid #eee;padding-top:6px;}</style></head><body><h2>&#9889; Vemra-Lok "
        "Otomatik Okuma Raporu</h2><div class=\"info\">");
    body += QStringLiteral("<b>Senaryo:</b> %1 (#%2)<br/>").arg(HtmlEscape(content.scenarioName)).arg(content.scenarioId);
    body += QStringLiteral("<b>Çalışma Tarihi:</b> %1<br/>").arg(content.now.toString(stamp));
    body += QStringLiteral("<b>Okuma Başlangıcı:</b> %1<br/>").arg(content.runAt.toString(stamp));
    body += content.recipientLine + QStringLiteral("</div>");
    // The heading depends on the switch alone, so it also appears when both tables are empty.
    if (content.withTables) {
        body += QStringLiteral("<h3 style=\"margin-top:16px;\">Sayaç Okuma Verileri</h3>");
        body += content.displayTable + content.obisTable;
    }
    body += QStringLiteral("<div class=\"footer\">Bu e-posta Vemra-Lok tarafından otomatik olarak gönderilmiştir.</div>"
                           "</body></html>");
    return body;
}
