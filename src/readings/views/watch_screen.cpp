#include "readings/views/watch_screen.h"

#include "db/database.h"
#include "readings/views/inspection_queries.h"
#include "util/lang_res.h"
#include "util/meter_decoders.h"

#include <exception>
#include <optional>

namespace {

const QString kNone = QStringLiteral("\u2014");
const QString kStatusPrefix = QStringLiteral("  ? ");
const QString kFailed = QStringLiteral("?");

bool isStatusCode(const QString &code)
{
    return code == QLatin1String("C.86.0") || code == QLatin1String("C.86.1");
}

struct Meter
{
    int id = 0;
    QString code;
    QString serial;

    // The value column's header: the meter code, or the serial number of a
    // meter that has no code (a column without a header names no meter).
    QString header() const { return code.trimmed().isEmpty() ? serial : code; }
};

struct NewestRow
{
    QString value;
    QString unit;
    QString obisCode;
    QString time;
    QString description;
};

// The meters or codes of the screen, and whether they were chosen (else
// they are every meter with readings, or every group key).
struct MeterList
{
    QList<Meter> meters;
    bool chosen = true;
};

struct CodeList
{
    QStringList codes;
    bool chosen = true;
};

MeterList chosenMeters(Database &db)
{
    MeterList list;
    QList<Meter> &meters = list.meters;
    Statement chosen = db.prepare("SELECT m.Id, m.MeterCode, m.SerialNumber FROM EkranSayac e JOIN Meter m "
                                  "ON m.Id = e.MeterId ORDER BY e.SortOrder, m.MeterCode");
    while (chosen.step())
        meters.append({chosen.integer(0), chosen.text(1), chosen.text(2)});
    if (!meters.isEmpty())
        return list;
    list.chosen = false;
    Statement withReadings = db.prepare("SELECT m.Id, m.MeterCode, m.SerialNumber FROM Meter m WHERE EXISTS "
                                        "(SELECT 1 FROM MeterTable t WHERE t.MeterId = m.Id) ORDER BY m.MeterCode");
    while (withReadings.step())
        meters.append({withReadings.integer(0), withReadings.text(1), withReadings.text(2)});
    return list;
}

CodeList chosenCodes(Database &db)
{
    CodeList list;
    QStringList &codes = list.codes;
    Statement chosen = db.prepare("SELECT ObisCode FROM EkranObis ORDER BY SortOrder, ObisCode");
    while (chosen.step())
        codes << chosen.text(0);
    if (!codes.isEmpty())
        return list;
    list.chosen = false;
    Statement keys = db.prepare("SELECT DISTINCT COALESCE(NULLIF(ObisGrup, ''), ObisCode) AS GroupKey FROM MeterTable "
                                "ORDER BY GroupKey");
    while (keys.step())
        codes << keys.text(0);
    return list;
}

// The lookups of one fill, each prepared once and run once per meter, code
// or cell. The group key is spelled as the index over the meters' values by
// key spells it, so that every lookup is a search of that index and never a
// scan of the table. A lookup that fails leaves its statement ready for the
// next one.
class CellLookups
{
public:
    explicit CellLookups(Database &db) : m_db(db) {}

    // The meter's newest reading time; empty when it has none.
    QString newestReading(int meterId)
    {
        Statement &query = prepared(m_newestReading, "SELECT MAX(MeterDateTime) FROM MeterTable WHERE MeterId = :m");
        query.reset();
        query.bind(":m", meterId);
        return query.step() ? query.text(0) : QString();
    }

    // The description of the newest row of any meter under the key.
    QString titleDescription(const QString &code)
    {
        Statement &query = prepared(
            m_title, "SELECT t.Description FROM Meter m CROSS JOIN MeterTable t WHERE t.MeterId = m.Id AND "
                     "COALESCE(NULLIF(t.ObisGrup, ''), t.ObisCode) = :k ORDER BY t.MeterDateTime DESC, t.MeterId, "
                     "CASE WHEN t.HistoriID = t.ObisCode OR t.HistoriID = '' THEN 0 ELSE 1 END, t.ObisCode LIMIT 1");
        query.reset();
        query.bind(":k", code);
        return query.step() ? query.text(0) : QString();
    }

    // The newest row of the meter under the key, the current value before a
    // history row of the same time (the bare code before its history codes).
    std::optional<NewestRow> newest(int meterId, const QString &code)
    {
        Statement &query = prepared(
            m_cell, "SELECT CAST(Val1 AS TEXT), CAST(Exponent AS TEXT), ObisCode, MeterDateTime, Description "
                    "FROM MeterTable "
                    "WHERE MeterId = :m AND COALESCE(NULLIF(ObisGrup, ''), ObisCode) = :k ORDER BY MeterDateTime DESC, "
                    "CASE WHEN HistoriID = ObisCode OR HistoriID = '' THEN 0 ELSE 1 END, ObisCode LIMIT 1");
        query.reset();
        query.bind(":m", meterId).bind(":k", code);
        if (!query.step())
            return std::nullopt;
        return NewestRow{query.text(0), query.text(1), query.text(2), query.text(3), query.text(4)};
    }

private:
    Statement &prepared(std::optional<Statement> &slot, std::string_view sql)
    {
        if (!slot)
            slot.emplace(m_db.prepare(sql));
        return *slot;
    }

    Database &m_db;
    std::optional<Statement> m_newestReading;
    std::optional<Statement> m_title;
    std::optional<Statement> m_cell;
};

// What one cell lookup gave: a row, no row, or a failed query.
struct CellResult
{
    enum class State { Found, Missing, Failed };
    State state = State::Missing;
    NewestRow row;
};

} // namespace

QString formatWatchValue(const QString &value, const QLocale &locale)
{
    QString invariant = value;
    invariant.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double number = invariant.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    QString text = locale.toString(number, 'f', 3);
    text.remove(locale.groupSeparator());
    const QString separator = locale.decimalPoint();
    if (text.contains(separator)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(separator))
            text.chop(separator.size());
    }
    return text;
}

QString decodeWatchStatus(const QString &code, const QString &value, int lang)
{
    const QString decoded = code == QLatin1String("C.86.1") ? DecodeVoltageQuality(HexToInt(value), lang)
                                                             : DecodeMeterStatus(value, lang);
    const QString trimmed = decoded.trimmed();
    return trimmed.isEmpty() ? GetLangResText(354) : trimmed;
}

bool isVerbatimWatchCode(const QString &obisCode)
{
    return obisCode == QLatin1String("C.2.1") || obisCode == QLatin1String("0.1.2") || isStatusCode(obisCode)
           || obisCode.startsWith(QLatin1String("0.1.2*")) || obisCode.startsWith(QLatin1String("0.1.2&"));
}

WatchScreenCells fillWatchScreen(Database &db, int lang, const QLocale &locale)
{
    const MeterList meterList = chosenMeters(db);
    const CodeList codeList = chosenCodes(db);
    const QList<Meter> &meters = meterList.meters;
    const QStringList &codes = codeList.codes;
    CellLookups lookups(db);

    WatchScreenCells grid;
    grid.columnCount = 2 * static_cast<int>(meters.size()) + 1;
    const auto addRow = [&grid] {
        grid.cells.append(QStringList(QList<QString>(grid.columnCount)));
        return static_cast<int>(grid.cells.size()) - 1;
    };
    addRow();
    addRow();
    grid.cells[0][0] = GetLangResText(352);
    grid.cells[1][0] = GetLangResText(205);
    for (int i = 0; i < meters.size(); ++i) {
        grid.unitColumns.insert(2 + 2 * i);
        grid.cells[0][1 + 2 * i] = meters[i].header();
        grid.cells[0][2 + 2 * i] = GetLangResText(394);
    }

    // With every group key on the screen, a meter's newest reading is the
    // newest of its cells; with every meter with readings, a code's title is
    // the description of the newest of its cells. Otherwise, or when a cell
    // of that meter or code could not be read, they are looked up by
    // themselves.
    QStringList newestOfCells(meters.size());
    QList<bool> meterCellFailed(meters.size(), false);

    QList<CellResult> found(meters.size());
    for (const QString &code : codes) {
        const int row = addRow();
        bool cellFailed = false;
        int newestOfCode = -1; // the meter whose cell is the code's newest
        for (int i = 0; i < meters.size(); ++i) {
            const int valueColumn = 1 + 2 * i;
            CellResult &cell = found[i];
            try {
                const std::optional<NewestRow> newest = lookups.newest(meters[i].id, code);
                cell = newest ? CellResult{CellResult::State::Found, *newest} : CellResult{};
            } catch (const std::exception &) {
                cell = CellResult{CellResult::State::Failed, {}};
            }
            if (cell.state == CellResult::State::Missing) {
                grid.cells[row][valueColumn] = kNone;
                continue;
            }
            if (cell.state == CellResult::State::Failed) {
                grid.cells[row][valueColumn] = kFailed;
                cellFailed = true;
                meterCellFailed[i] = true;
                continue;
            }
            if (isVerbatimWatchCode(cell.row.obisCode)) {
                grid.cells[row][valueColumn] = cell.row.value;
            } else {
                grid.cells[row][valueColumn] = formatWatchValue(cell.row.value, locale);
                grid.cells[row][valueColumn + 1] = cell.row.unit;
            }
            if (cell.row.time > newestOfCells[i])
                newestOfCells[i] = cell.row.time;
            // Newest first, ties by the meter's id (the meters are in
            // description order, not by id).
            if (newestOfCode < 0 || cell.row.time > found[newestOfCode].row.time
                || (cell.row.time == found[newestOfCode].row.time && meters[i].id < meters[newestOfCode].id))
                newestOfCode = i;
        }

        QString description;
        if (meterList.chosen || cellFailed) {
            try {
                description = lookups.titleDescription(code);
            } catch (const std::exception &) {
                description.clear(); // the bare code
            }
        } else if (newestOfCode >= 0) {
            description = found[newestOfCode].row.description;
        }
        grid.cells[row][0] = description.isEmpty() ? code : code + codeTitleSeparator() + description;

        if (!isStatusCode(code))
            continue;
        const int statusRow = addRow();
        grid.cells[statusRow][0] = kStatusPrefix + code + u' ' + GetLangResText(30);
        for (int i = 0; i < meters.size(); ++i) {
            const CellResult &cell = found[i];
            QString &text = grid.cells[statusRow][1 + 2 * i];
            if (cell.state == CellResult::State::Missing)
                text = kNone;
            else if (cell.state == CellResult::State::Failed)
                text = kFailed;
            else
                text = decodeWatchStatus(code, cell.row.value, lang);
        }
    }

    for (int i = 0; i < meters.size(); ++i) {
        QString newest = newestOfCells[i];
        if (codeList.chosen || meterCellFailed[i]) {
            try {
                newest = lookups.newestReading(meters[i].id);
            } catch (const std::exception &) {
                newest = kFailed;
            }
        }
        grid.cells[1][1 + 2 * i] = newest.isEmpty() ? kNone : newest;
    }
    grid.rowCount = static_cast<int>(grid.cells.size());
    return grid;
}

QString watchRowCode(const QString &title)
{
    const qsizetype separator = title.indexOf(codeTitleSeparator());
    return (separator < 0 ? title : title.left(separator)).trimmed();
}

QString watchStatusDetails(const WatchScreenCells &cells, int row, int lang)
{
    if (row < 2 || row >= cells.rowCount)
        return {};
    const QString title = cells.at(row, 0);
    if (title.startsWith(kStatusPrefix))
        return {};
    const QString code = watchRowCode(title);
    if (!isStatusCode(code))
        return {};
    QString text = code + QStringLiteral(" \u2014 ") + GetLangResText(353) + QStringLiteral("\r\n")
                   + QString(42, QChar(0x2500)) + QStringLiteral("\r\n");
    for (int column = 1; column < cells.columnCount; column += 2) {
        const QString value = cells.at(row, column);
        QString decoded;
        if (!value.isEmpty() && value != kNone && value != QLatin1String("?"))
            decoded = decodeWatchStatus(code, value, lang);
        if (decoded.isEmpty())
            decoded = GetLangResText(354);
        text += u'[' + cells.at(0, column) + QStringLiteral("]\r\n") + decoded + QStringLiteral("\r\n\r\n");
    }
    return text;
}
