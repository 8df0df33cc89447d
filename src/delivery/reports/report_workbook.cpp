/*
 * Writes a report's export rows into a workbook as they are read, keeping no list of them. A
 * missing report or an empty statement ends early with the reason in detail. Otherwise the first
 * row opens the sheet and writes the names, and the sheet is finished after the last row.
 */
#include "delivery/reports/report_workbook.h"

#include "db/database.h"
#include "delivery/exports/export_values.h"
#include "delivery/reports/report_sql.h"
#include "sheet/xlsx_stream_writer.h"

#include <cmath>
#include <memory>

ReportWorkbookResult WriteReportXlsx(Database &db, const QString &path, int raporId, const QDate &from,
                                     const QDate &to, int intervalMinutes,
                                     const std::optional<QList<int>> &allowedMeterIds)
{
    ReportWorkbookResult result;
    // This query only tests that the report exists; reportName is filled by the statement builder
    // below.
    Statement name = db.prepare("SELECT Ad FROM Rapor WHERE Id = :rid");
    name.bind(":rid", raporId);
    if (!name.step()) {
        result.detail = QStringLiteral("Rapor tanımı bulunamadı");
        return result;
    }
    QString errorText;
    const ReportStatement statement = BuildReportSQLForExport(db, raporId, from, to, intervalMinutes,
                                                              allowedMeterIds, result.reportName, errorText);
    if (statement.isEmpty()) {
        result.detail = errorText;
        return result;
    }

    Statement query = statement.prepare(db);
    // The sheet is opened at the first row, so a period without rows leaves
    // no file.
    std::unique_ptr<XlsxStreamWriter> sheet;
    QByteArray number;
    while (query.step()) {
        if (!sheet) {
            sheet = std::make_unique<XlsxStreamWriter>(path, QStringLiteral("Rapor"));
            sheet->beginRow(1);
            for (qsizetype i = 0; i < statement.columnNames.size(); ++i)
                sheet->addText(static_cast<int>(i), statement.columnNames[i]);
            sheet->endRow();
        }
        // Row 1 holds the names, so the first data row, with rows still 0, is row 2. The count may
        // only go up once the row is written.
        sheet->beginRow(result.rows + 2);
        for (int i = 0; i < query.columnCount(); ++i) {
            switch (query.type(i)) {
            case Statement::ValueType::Null: sheet->addUtf8(i, QByteArrayView(), false); break;
            case Statement::ValueType::Integer: sheet->addUtf8(i, QByteArray::number(query.int64(i)), true); break;
            case Statement::ValueType::Real: {
                const double value = query.real(i);
                // The buffer is reused for each real value and appended to, so without this reset
                // the digits of the former value would stay in front.
                number.resize(0);
                appendGeneralNumber(number, value);
                // An infinity or NaN has no number form in a sheet: it goes as text.
                sheet->addUtf8(i, number, std::isfinite(value));
                break;
            }
            default: sheet->addUtf8(i, query.utf8(i), false); break;
            }
        }
        sheet->endRow();
        ++result.rows;
    }
    if (!sheet) {
        result.detail = QStringLiteral("Seçilen dönem ve sayaç kapsamı için rapor satırı yok");
        return result;
    }
    // An error thrown while stepping skips this call, and the writer is then destroyed unfinished.
    sheet->finish();
    result.detail = QStringLiteral("rapor=%1 rows=%2 path=%3").arg(result.reportName, QString::number(result.rows), path);
    return result;
}
