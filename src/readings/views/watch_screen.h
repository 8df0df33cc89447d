#pragma once

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

class Database;

// The watch screen as cells: one row per OBIS code, two columns per meter
// (value and unit), the meters' descriptions in row 0 and their newest
// reading times in row 1, and a decoded status row under C.86.0 / C.86.1.
struct WatchScreenCells
{
    int columnCount = 1;
    int rowCount = 2;
    // cells[row][column]; every row has columnCount entries.
    QList<QStringList> cells;
    // The unit columns (55 px wide on screen).
    QSet<int> unitColumns;

    QString at(int row, int column) const { return cells.value(row).value(column); }
};

// A value as the watch screen shows it: the user's decimal separator read
// as ".", written with 3 decimals in `locale` and trailing zeros dropped;
// a text that is no number stays as it is.
QString formatWatchValue(const QString &value, const QLocale &locale);

// The decoded alarms of a status value of "C.86.0" (meter status) or
// "C.86.1" (voltage quality), trimmed; text 354 when nothing is active.
QString decodeWatchStatus(const QString &code, const QString &value, int lang);

// True for the codes whose values are shown as stored, without a unit.
bool isVerbatimWatchCode(const QString &obisCode);

// Fills the watch screen from the database: the chosen meters and codes
// (every meter with readings and every group key when none is chosen). For
// each meter and code the newest row of that group key counts, the current
// value before a history row of the same time; only the chosen meters' and
// codes' rows are read, one indexed lookup per cell. A lookup that fails
// shows "?" in its cell (the bare code in a title) and the fill goes on.
// Throws DbError when the meter or code list cannot be read.
WatchScreenCells fillWatchScreen(Database &db, int lang, const QLocale &locale);

// The code of a watch-screen row title: up to "  —  ", trimmed.
QString watchRowCode(const QString &title);

// The text of the status details of a row (double click): empty unless the
// row is a C.86.0 / C.86.1 code row.
QString watchStatusDetails(const WatchScreenCells &cells, int row, int lang);
