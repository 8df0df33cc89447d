#include "readings/views/watch_screen.h"

#include "db/database.h"
#include "readings/views/inspection_queries.h"
#include "util/lang_res.h"
#include "util/meter_decoders.h"

#include <QHash>

namespace {

const QString kNone = QStringLiteral("\u2014");
const QString kStatusPrefix = QStringLiteral("  ? ");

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
};

QList<Meter> chosenMeters(Database &db)
{
    QList<Meter> meters;
    Statement chosen = db.prepare("SELECT m.Id, m.MeterCode, m.SerialNumber FROM EkranSayac e JOIN Meter m "
                                  "ON m.Id = e.MeterId ORDER BY e.SortOrder, m.MeterCode");
    while (chosen.step())
        meters.append({chosen.integer(0), chosen.text(1), chosen.text(2)});
    if (!meters.isEmpty())
        return meters;
    Statement withReadings = db.prepare("SELECT m.Id, m.MeterCode, m.SerialNumber FROM Meter m WHERE EXISTS "
                                        "(SELECT 1 FROM MeterTable t WHERE t.MeterId = m.Id) ORDER BY m.MeterCode");
    while (withReadings.step())
        meters.append({withReadings.integer(0), withReadings.text(1), withReadings.text(2)});
    return meters;
}

QStringList chosenCodes(Database &db)
{
    QStringList codes;
    Statement chosen = db.prepare("SELECT ObisCode FROM EkranObis ORDER BY SortOrder, ObisCode");
    while (chosen.step())
        codes << chosen.text(0);
    if (!codes.isEmpty())
        return codes;
    Statement keys = db.prepare("SELECT DISTINCT CASE WHEN COALESCE(ObisGrup, '') = '' THEN ObisCode ELSE ObisGrup END "
                                "AS GroupKey FROM MeterTable ORDER BY GroupKey");
    while (keys.step())
        codes << keys.text(0);
    return codes;
}

QString cellKey(int meterId, const QString &code)
{
    return QString::number(meterId) + u'\n' + code;
}

// One pass over the index rows, newest first within each meter and key: the
// newest row of every meter and key, the newest description of every key and
// the newest reading time of every meter.
struct IndexScan
{
    QHash<QString, NewestRow> newest;
    QHash<QString, QString> titleDescription;
    QHash<int, QString> newestReading;
};

IndexScan scanIndexRows(Database &db)
{
    IndexScan scan;
    QHash<QString, QString> titleTime;
    Statement rows = db.prepare(
        "SELECT MeterId, CASE WHEN COALESCE(ObisGrup, '') = '' THEN ObisCode ELSE ObisGrup END AS GroupKey, "
        "CAST(Val1 AS TEXT), CAST(Exponent AS TEXT), ObisCode, MeterDateTime, Description FROM MeterTable "
        "ORDER BY MeterId, GroupKey, MeterDateTime DESC, CASE WHEN HistoriID = ObisCode OR HistoriID = '' "
        "THEN 0 ELSE 1 END");
    while (rows.step()) {
        const int meterId = rows.integer(0);
        const QString key = rows.text(1);
        const QString time = rows.text(5);
        const QString cell = cellKey(meterId, key);
        if (!scan.newest.contains(cell))
            scan.newest.insert(cell, {rows.text(2), rows.text(3), rows.text(4)});
        if (!scan.newestReading.contains(meterId) || time > scan.newestReading.value(meterId))
            scan.newestReading.insert(meterId, time);
        if (!titleTime.contains(key) || time > titleTime.value(key)) {
            titleTime.insert(key, time);
            scan.titleDescription.insert(key, rows.text(6));
        }
    }
    return scan;
}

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
    const QList<Meter> meters = chosenMeters(db);
    const QStringList codes = chosenCodes(db);
    const IndexScan scan = scanIndexRows(db);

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
        const int valueColumn = 1 + 2 * i;
        grid.unitColumns.insert(valueColumn + 1);
        grid.cells[0][valueColumn] = meters[i].header();
        grid.cells[0][valueColumn + 1] = GetLangResText(394);
        const QString newest = scan.newestReading.value(meters[i].id);
        grid.cells[1][valueColumn] = newest.isEmpty() ? kNone : newest;
    }

    for (const QString &code : codes) {
        const int row = addRow();
        const QString description = scan.titleDescription.value(code);
        grid.cells[row][0] = description.isEmpty() ? code : code + codeTitleSeparator() + description;
        for (int i = 0; i < meters.size(); ++i) {
            const int valueColumn = 1 + 2 * i;
            const auto found = scan.newest.constFind(cellKey(meters[i].id, code));
            if (found == scan.newest.constEnd()) {
                grid.cells[row][valueColumn] = kNone;
            } else if (isVerbatimWatchCode(found->obisCode)) {
                grid.cells[row][valueColumn] = found->value;
            } else {
                grid.cells[row][valueColumn] = formatWatchValue(found->value, locale);
                grid.cells[row][valueColumn + 1] = found->unit;
            }
        }
        if (!isStatusCode(code))
            continue;
        const int statusRow = addRow();
        grid.cells[statusRow][0] = kStatusPrefix + code + u' ' + GetLangResText(30);
        for (int i = 0; i < meters.size(); ++i) {
            const auto found = scan.newest.constFind(cellKey(meters[i].id, code));
            grid.cells[statusRow][1 + 2 * i] =
                found == scan.newest.constEnd() ? kNone : decodeWatchStatus(code, found->value, lang);
        }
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
