/*
 * Runs a report statement into memory and writes the held rows out as a one-sheet workbook. Having
 * all rows at hand lets the writer look through a whole column before the first cell goes out,
 * which it needs to choose between date cells and text.
 */
#include "delivery/reports/report_table.h"

#include "db/database.h"
#include "delivery/reports/report_statement.h"
#include "sheet/xlsx_package.h"
#include "sheet/xlsx_stream_writer.h"

ReportTable runReportTable(Database &db, const ReportStatement &statement)
{
    ReportTable table;
    Statement query = statement.prepare(db);
    // The statement's result columns are aliases; the names are the report's.
    for (int i = 0; i < query.columnCount(); ++i)
        table.columns << (i < statement.columnNames.size() ? statement.columnNames[i] : query.columnName(i));
    while (query.step()) {
        QVariantList row;
        row.reserve(query.columnCount());
        for (int i = 0; i < query.columnCount(); ++i)
            row << query.value(i);
        table.rows << row;
    }
    return table;
}

namespace {

// A column whose every value is a time stamp text ("Tarih": a date-time or
// a day) goes out as date cells, in a column wide enough for them; any other
// text keeps the column text.
bool isDateColumn(const ReportTable &table, qsizetype column, XlsxColumnWidths &widths)
{
    // Widths are gathered apart and merged only at the end, so a column that turns out not to be
    // dates halfway down leaves the caller's widths untouched.
    XlsxColumnWidths needed;
    for (const QVariantList &row : table.rows) {
        const QVariant &value = row.value(column);
        if (value.isNull())
            continue;
        const std::optional<SheetDateText> date =
            value.typeId() == QMetaType::QString ? parseSheetDateText(value.toString()) : std::nullopt;
        if (!date)
            return false;
        WidenXlsxDateColumn(needed, static_cast<int>(column), date->dateOnly);
    }
    widths.insert(needed.begin(), needed.end());
    // A column with no rows or only nulls has gathered no width and so does not count as dates.
    return !needed.empty();
}

} // namespace

void writeReportTableXlsx(const QString &path, const ReportTable &table, ReportHeaderLook header)
{
    XlsxStreamWriter sheet(path, QStringLiteral("Rapor"));
    const XlsxStyle headerStyle = header == ReportHeaderLook::Grey ? XlsxStyle::HeaderGrey : XlsxStyle::Default;
    QList<bool> dates;
    XlsxColumnWidths widths;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        dates << isDateColumn(table, i, widths);
    sheet.setColumnWidths(widths);
    sheet.beginRow(1);
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        sheet.addText(static_cast<int>(i), table.columns[i], headerStyle);
    sheet.endRow();
    // Sheet rows count from 1 and the names take row 1, while columns count from 0.
    int rowNumber = 2;
    for (const QVariantList &row : table.rows) {
        sheet.beginRow(rowNumber++);
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QVariant &value = row[i];
            const int column = static_cast<int>(i);
            if (value.isNull())
                continue;
            if (dates.value(i)) {
                // The dereference relies on isDateColumn having parsed every non-null value of
                // this column.
                const SheetDateText date = *parseSheetDateText(value.toString());
                sheet.addDateTime(column, date.when, date.dateOnly);
                continue;
            }
            switch (value.typeId()) {
            case QMetaType::LongLong:
            // Integers go out as their own digits, not through a double, which would round values
            // beyond 2^53.
            case QMetaType::Int: sheet.addUtf8(column, QByteArray::number(value.toLongLong()), true); break;
            case QMetaType::Double: sheet.addNumber(column, value.toDouble()); break;
            default: sheet.addText(column, value.toString()); break;
            }
        }
        sheet.endRow();
    }
    // Replaces an older workbook only once the new one is whole.
    sheet.finish();
}
