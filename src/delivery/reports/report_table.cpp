#include "delivery/reports/report_table.h"

#include "db/database.h"
#include "delivery/exports/export_values.h"
#include "delivery/reports/report_statement.h"
#include "sheet/xlsx_stream_writer.h"

#include <QFile>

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

void writeReportTableXlsx(const QString &path, const ReportTable &table)
{
    XlsxStreamWriter sheet(path, QStringLiteral("Rapor"));
    sheet.beginRow(1);
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        sheet.addText(static_cast<int>(i), table.columns[i]);
    sheet.endRow();
    QByteArray number;
    int rowNumber = 2;
    for (const QVariantList &row : table.rows) {
        sheet.beginRow(rowNumber++);
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QVariant &value = row[i];
            const int column = static_cast<int>(i);
            if (value.isNull())
                continue;
            switch (value.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int: sheet.addUtf8(column, QByteArray::number(value.toLongLong()), true); break;
            case QMetaType::Double:
                number.clear();
                appendGeneralNumber(number, value.toDouble());
                sheet.addUtf8(column, number, true);
                break;
            default: sheet.addText(column, value.toString()); break;
            }
        }
        sheet.endRow();
    }
    if (QFile::exists(path))
        QFile::remove(path);
    sheet.finish();
}
