/*
 * Writes the rows of a view and the cells of the watch screen as spreadsheet files, row by row
 * through a stream writer. For a view, the visible columns are settled first together with whether
 * each holds dates, and the rows then follow that list. The watch screen is written cell by cell
 * as text. In both cases the target folder is made before the writer is given the path.
 */
#include "readings/views/view_export.h"

#include "platform/shared_folders.h"
#include "readings/reading_sheet_save.h"
#include "readings/views/view_rows_model.h"
#include "readings/views/watch_screen.h"
#include "sheet/xlsx_package.h"
#include "sheet/xlsx_stream_writer.h"
#include "util/delphi_format.h"
#include "util/lang_res.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

// A date-time or day as a stored time stamp text, or as a date value.
std::optional<SheetDateText> dateOf(const QVariant &value)
{
    // The flag says whether the value is a day alone; a QDate is set to midnight and flagged. A
    // text counts only if parseSheetDateText accepts it.
    switch (value.typeId()) {
    case QMetaType::QDateTime: return SheetDateText{value.toDateTime(), false};
    case QMetaType::QDate: return SheetDateText{QDateTime(value.toDate(), QTime(0, 0)), true};
    case QMetaType::QString: return parseSheetDateText(value.toString());
    default: return std::nullopt;
    }
}

// A column whose every value is a time stamp goes out as date cells; a
// column mixing them with other texts stays text throughout.
bool isDateColumn(const ViewRows &rows, int field)
{
    bool any = false;
    for (const QVariantList &row : rows.rows) {
        const QVariant value = row.value(field);
        // Empty values do not decide: a column with some dates and some gaps is still a date
        // column, while one with nothing but gaps is not.
        if (value.isNull())
            continue;
        if (!dateOf(value))
            return false;
        any = true;
    }
    return any;
}

void addValueCell(XlsxStreamWriter &sheet, int column, const QVariant &value, bool dateColumn)
{
    if (dateColumn) {
        // Read without a check, as isDateColumn has already found a date in each non-null value of
        // this column and nulls are not passed in.
        const SheetDateText date = *dateOf(value);
        sheet.addDateTime(column, date.when, date.dateOnly);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: sheet.addUtf8(column, QByteArray::number(value.toLongLong()), true); return;
    case QMetaType::Double: {
        // An infinity or NaN has no number form in a sheet: it goes as text.
        const double number = value.toDouble();
        // The shortest digits that read back as the same double, so 0.1 goes out as "0.1" without
        // a rounding tail.
        if (std::isfinite(number))
            sheet.addUtf8(column, QString::number(number, 'g', QLocale::FloatingPointShortest).toLatin1(), true);
        else
            sheet.addText(column, delphiFloatToStrG(number));
        return;
    }
    default: sheet.addText(column, value.toString()); return;
    }
}

} // namespace

void writeViewRowsXlsx(const QString &path, const QString &sheetName, const ViewRowsModel &model)
{
    makeReadingFolder(QFileInfo(path).absolutePath());
    struct Shown
    {
        int field;
        bool dates;
    };
    QList<Shown> shown;
    XlsxStreamWriter sheet(path, sheetName);
    sheet.beginRow(1);
    for (const ViewColumn &column : model.columns()) {
        if (!column.visible)
            continue;
        const int field = model.rows().fieldIndex(column.field);
        // The size of the list before the append is the sheet column, counted from 0, so hidden
        // columns leave no gap.
        sheet.addText(static_cast<int>(shown.size()), column.caption, XlsxStyle::HeaderLight);
        // The scan over all rows is done once per column here, not again for each cell. A column
        // whose field is not among the rows keeps its caption above empty cells.
        shown.append({field, field >= 0 && isDateColumn(model.rows(), field)});
    }
    sheet.endRow();
    for (int row = 0; row < model.rowCount(); ++row) {
        // Sheet rows count from 1 and the first holds the captions, so model row 0 goes to sheet
        // row 2.
        sheet.beginRow(row + 2);
        const QVariantList &values = model.rows().rows[row];
        for (qsizetype column = 0; column < shown.size(); ++column) {
            const QVariant value = shown[column].field >= 0 ? values.value(shown[column].field) : QVariant();
            // A null writes no cell at all; the other cells keep their place because each carries
            // its column number.
            if (!value.isNull())
                addValueCell(sheet, static_cast<int>(column), value, shown[column].dates);
        }
        sheet.endRow();
    }
    sheet.finish();
}

void writeWatchScreenXlsx(const QString &path, const WatchScreenCells &cells)
{
    makeReadingFolder(QFileInfo(path).absolutePath());
    XlsxStreamWriter sheet(path, GetLangResText(341));
    for (int row = 0; row < cells.rowCount; ++row) {
        sheet.beginRow(row + 1);
        for (int column = 0; column < cells.columnCount; ++column) {
            const QString text = cells.at(row, column);
            if (text.isEmpty())
                continue;
            // The two top rows and the first column are headings: row 1 is styled throughout, row
            // 2 only in column 0.
            const XlsxStyle style = row < 2 ? XlsxStyle::HeaderLight : column == 0 ? XlsxStyle::HeaderLight
                                                                                    : XlsxStyle::Default;
            sheet.addText(column, text, style);
        }
        sheet.endRow();
    }
    sheet.finish();
}

QString watchScreenExportPath(const QDateTime &now)
{
    // The time makes the names sort by age: 2024-05-02 13:04:05 gives 20240502_130405_Ekran.xlsx.
    // Two exports within the same second get the same path.
    return dataFolder() + QStringLiteral("/Ekran/") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"))
           + QStringLiteral("_Ekran.xlsx");
}
