// The editing commands of the report manager: reports, columns and formulas.

#include "delivery/reports/rapor_yonetici.h"

#include "db/dm_connection.h"
#include "delivery/reports/obis_short_names.h"
#include "delivery/reports/report_statement.h"

// The sign of m_currentRaporId alone decides between inserting a new row and updating an existing
// one. saveColumn relies on this when a column is saved before its report, and looks at the id
// afterwards to see whether a row was made. A blank name changes nothing but the status.
void TfrmRaporYonetici::saveReport()
{
    const QString name = raporAd.trimmed();
    if (name.isEmpty()) {
        m_status = QStringLiteral("Rapor adı boş olamaz!");
        return;
    }
    ConnectionHold hold(m_connection);
    const int minutes = intervalMinutes(interval);
    if (m_currentRaporId < 0) {
        hold.db()
            .prepare("INSERT INTO Rapor (Ad, DateFrom, DateTo, IntervalMin) VALUES (:a,:df,:dt,:im)")
            .bind(":a", name)
            .bind(":df", dayStartText(dateFrom))
            .bind(":dt", dayEndText(dateTo))
            .bind(":im", minutes)
            .execute();
        // Taking over the new row's id makes the next save an update instead of a second insert,
        // and gives columns a report to belong to.
        m_currentRaporId = static_cast<int>(hold.db().lastInsertRowId());
        m_status = QStringLiteral("Yeni rapor oluşturuldu. Id=") + QString::number(m_currentRaporId);
    } else {
        hold.db()
            .prepare("UPDATE Rapor SET Ad=:a, DateFrom=:df, DateTo=:dt, IntervalMin=:im WHERE Id=:id")
            .bind(":a", name)
            .bind(":df", dayStartText(dateFrom))
            .bind(":dt", dayEndText(dateTo))
            .bind(":im", minutes)
            .bind(":id", m_currentRaporId)
            .execute();
        m_status = QStringLiteral("Rapor güncellendi.");
    }
    LoadReportList();
}

// Resets the editor only; nothing is written until saveReport, which inserts because the id is -1.
// The range runs from the first of the current month to today, so on 17 May it is 1 May to 17 May.
void TfrmRaporYonetici::newReport()
{
    m_currentRaporId = -1;
    raporAd.clear();
    dateFrom = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    dateTo = QDate::currentDate();
    interval = QStringLiteral("15");
    m_columns.clear();
    m_selectedRow = -1;
    ClearColumnEditor();
    m_status = QStringLiteral("Yeni rapor — bilgileri doldurup Kaydet'e tıklayın.");
}

void TfrmRaporYonetici::deleteReport()
{
    if (m_currentRaporId < 0) {
        m_status = QStringLiteral("Silinecek rapor seçin!");
        return;
    }
    const QString question = u'"' + raporAd + QStringLiteral("\" raporu ve tüm kolonları silinecek.\r\nEmin misiniz?");
    // Without a callback the answer counts as No, so nothing is deleted that was not confirmed.
    if (!m_ask || !m_ask(question))
        return;
    {
        ConnectionHold hold(m_connection);
        hold.db().prepare("DELETE FROM Rapor WHERE Id=:id").bind(":id", m_currentRaporId).execute();
    }
    m_currentRaporId = -1;
    LoadReportList();
    newReport();
    // Set last, because newReport leaves its own text in the status.
    m_status = QStringLiteral("Rapor silindi.");
}

int TfrmRaporYonetici::gridRowCount() const
{
    return m_columns.isEmpty() ? 1 : static_cast<int>(m_columns.size());
}

// With no columns, row 0 gives 0 and row 1 gives -1. With three columns, rows 0 to 2 give their
// ids and row 3 gives -1. A result above 0 therefore also proves that the row is a valid index
// into m_columns.
int TfrmRaporYonetici::rowId(int row) const
{
    if (row < 0 || row >= gridRowCount())
        return -1;
    return m_columns.isEmpty() ? 0 : m_columns[row].id;
}

// Selecting a row ends new-column mode, so the next saveColumn updates that row. A row outside the
// grid leaves both the selection and the edited texts as they were.
void TfrmRaporYonetici::selectColumn(int row)
{
    if (row < 0 || row >= gridRowCount())
        return;
    m_selectedRow = row;
    m_isNewKol = false;
    kolAd = m_columns.isEmpty() ? QString() : m_columns[row].name;
    formul = m_columns.isEmpty() ? QString() : m_columns[row].formula;
}

// The flag is what makes saveColumn insert; no row exists in the table until then.
void TfrmRaporYonetici::newColumn()
{
    m_isNewKol = true;
    ClearColumnEditor();
}

// Checks the texts, makes sure the report has a row, writes the column, then reloads the list and
// finds the column again by id. The formula is only tested for being blank here; it is parsed when
// the report's statement is built.
void TfrmRaporYonetici::saveColumn()
{
    const QString name = kolAd.trimmed();
    const QString formula = formul.trimmed();
    if (name.isEmpty()) {
        m_status = QStringLiteral("Kolon adı boş olamaz!");
        return;
    }
    if (formula.isEmpty()) {
        m_status = QStringLiteral("Formül boş olamaz!");
        return;
    }
    if (m_currentRaporId < 0) {
        // Tested here although saveReport tests it too, since the check after that call would
        // replace its message with the more general one.
        if (raporAd.trimmed().isEmpty()) {
            m_status = QStringLiteral("Rapor adı boş olamaz!");
            return;
        }
        saveReport();
        if (m_currentRaporId < 0) {
            m_status = QStringLiteral("Önce rapor kaydedin!");
            return;
        }
    }
    ConnectionHold hold(m_connection);
    int selectedId = 0;
    if (m_isNewKol) {
        Statement maxIdx = hold.db().prepare("SELECT MAX(KolIdx) FROM RaporKolon WHERE RaporId=:rid");
        maxIdx.bind(":rid", m_currentRaporId);
        // MAX over no rows still returns one row, holding NULL, so the first column gets position
        // 0. With positions 0, 1 and 4 the next one is 5, which places a new column last despite
        // gaps.
        const int next = maxIdx.step() && !maxIdx.isNull(0) ? maxIdx.integer(0) + 1 : 0;
        hold.db()
            .prepare("INSERT INTO RaporKolon (RaporId, KolIdx, KolAd, Formul) VALUES (:rid,:ki,:ka,:fo)")
            .bind(":rid", m_currentRaporId)
            .bind(":ki", next)
            .bind(":ka", name)
            .bind(":fo", formula)
            .execute();
        selectedId = static_cast<int>(hold.db().lastInsertRowId());
        m_status = QStringLiteral("Yeni kolon eklendi.");
    } else {
        // The id separates the two refusals: -1 means that no grid row is selected, 0 that the
        // selected row is the empty one shown for a report without columns.
        selectedId = rowId(m_selectedRow);
        if (selectedId < 0) {
            m_status = QStringLiteral("Kolon seçin!");
            return;
        }
        if (selectedId == 0) {
            m_status = QStringLiteral("Kaydedilmemiş kolon!");
            return;
        }
        hold.db()
            .prepare("UPDATE RaporKolon SET KolAd=:ka, Formul=:fo WHERE Id=:id")
            .bind(":ka", name)
            .bind(":fo", formula)
            .bind(":id", selectedId)
            .execute();
        m_status = QStringLiteral("Kolon güncellendi.");
    }
    LoadColumns(m_currentRaporId);
    m_isNewKol = false;
    // The saved column stays selected, so a second save updates it.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].id == selectedId)
            m_selectedRow = static_cast<int>(i);
    }
}

void TfrmRaporYonetici::deleteColumn()
{
    // Turns away both a missing selection and the empty placeholder row, which makes the index
    // below valid.
    if (m_currentRaporId < 0 || rowId(m_selectedRow) <= 0)
        return;
    // A copy, so the name in the question and the id in the DELETE belong to the same column
    // whatever happens to the list in between.
    const Kolon column = m_columns[m_selectedRow];
    if (!m_ask || !m_ask(QStringLiteral("Kolon silinecek: \"%1\"\r\nEmin misiniz?").arg(column.name)))
        return;
    {
        ConnectionHold hold(m_connection);
        hold.db().prepare("DELETE FROM RaporKolon WHERE Id=:id").bind(":id", column.id).execute();
    }
    // The remaining positions keep their gap. That is harmless, as saveColumn continues from the
    // highest one and renumberAndSwap numbers them afresh.
    LoadColumns(m_currentRaporId);
    ClearColumnEditor();
    m_status = QStringLiteral("Kolon silindi.");
}

void TfrmRaporYonetici::moveColumnUp()
{
    if (m_currentRaporId < 0 || m_selectedRow < 1 || m_selectedRow >= m_columns.size())
        return;
    renumberAndSwap(m_selectedRow, m_selectedRow - 1);
}

void TfrmRaporYonetici::moveColumnDown()
{
    // With three columns, rows 0 and 1 can move down and row 2 cannot. For an empty list the size
    // test also stops the placeholder row.
    if (m_currentRaporId < 0 || m_selectedRow < 0 || m_selectedRow + 1 >= m_columns.size())
        return;
    renumberAndSwap(m_selectedRow, m_selectedRow + 1);
}

// Every column is first numbered 0..n-1 in its shown order, so equal or
// gapped positions never make a swap that changes nothing.
void TfrmRaporYonetici::renumberAndSwap(int row, int other)
{
    if (rowId(row) <= 0 || rowId(other) <= 0)
        return;
    QList<int> order;
    for (const Kolon &column : std::as_const(m_columns))
        order << column.id;
    // Only the ids change places; the loop then writes each index as the position. Ids 7, 9, 12
    // with rows 2 and 1 become 7, 12, 9 at positions 0, 1, 2.
    order.swapItemsAt(row, other);
    {
        ConnectionHold hold(m_connection);
        // One transaction for all rows, so a failure midway cannot leave old and new positions
        // mixed.
        Transaction transaction(hold.db());
        Statement update = hold.db().prepare("UPDATE RaporKolon SET KolIdx=:ki WHERE Id=:id");
        for (qsizetype i = 0; i < order.size(); ++i) {
            // A stepped statement has to be reset before it takes new values for the next column.
            update.reset();
            update.bind(":ki", static_cast<int>(i)).bind(":id", order[i]).execute();
        }
        transaction.commit();
    }
    LoadColumns(m_currentRaporId);
    // The selection follows the moved column, so repeated moves carry the same column further.
    m_selectedRow = other;
}

QString TfrmRaporYonetici::GetChannelObis(int meterId, int channel)
{
    ConnectionHold hold(m_connection);
    Statement query = hold.db().prepare("SELECT KanalObis FROM MeterProfilKanal WHERE MeterId=:mid AND KanalIdx=:ki "
                                        "AND KanType IN ('P.01','P.02') LIMIT 1");
    query.bind(":mid", meterId).bind(":ki", channel);
    return query.step() ? query.text(0) : QString();
}

void TfrmRaporYonetici::insertRef()
{
    const int meterId = selectedMeterId();
    if (meterId <= 0) {
        m_status = QStringLiteral("Sayaç seçin!");
        return;
    }
    if (channelIndex < 0 || channelIndex >= m_channels.size()) {
        m_status = QStringLiteral("Kanal seçin!");
        return;
    }
    // The reference is built from the channel's id, not from its place in the list. Meter 12 with
    // channel id 3 appends "[12:c3]".
    const int channel = m_channels[channelIndex].id;
    formul += QStringLiteral("[%1:c%2]").arg(meterId).arg(channel);
    // Only a blank name is filled in, so the first reference names the column and later ones leave
    // it alone. The short name is preferred, with the channel's own code as the fallback.
    if (kolAd.trimmed().isEmpty()) {
        const QString obis = GetChannelObis(meterId, channel);
        const QString shortName = ObisShortName(obis);
        kolAd = shortName.isEmpty() ? obis : shortName;
    }
}

void TfrmRaporYonetici::appendOperator(const QString &op)
{
    formul += op;
}

void TfrmRaporYonetici::insertSabit()
{
    const QString value = sabit.trimmed();
    if (!value.isEmpty())
        formul += value;
}

void TfrmRaporYonetici::clearFormula()
{
    formul.clear();
}
