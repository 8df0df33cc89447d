#include "readings/views/view_export.h"

#include "platform/shared_folders.h"
#include "readings/views/view_rows_model.h"
#include "readings/views/watch_screen.h"
#include "sheet/xlsx_package.h"
#include "util/lang_res.h"

#include <QDir>
#include <QFileInfo>

void writeViewRowsXlsx(const QString &path, const QString &sheetName, const ViewRowsModel &model)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString rows;
    int sheetColumn = 0;
    rows += QStringLiteral("<row r=\"1\">");
    for (const ViewColumn &column : model.columns()) {
        if (!column.visible)
            continue;
        AppendXlsxCell(rows, sheetColumn++, 1, column.caption, false, XlsxStyle::HeaderLight);
    }
    rows += QStringLiteral("</row>");
    for (int row = 0; row < model.rowCount(); ++row) {
        const int sheetRow = row + 2;
        rows += QStringLiteral("<row r=\"%1\">").arg(sheetRow);
        sheetColumn = 0;
        for (const ViewColumn &column : model.columns()) {
            if (!column.visible)
                continue;
            const QVariant value = model.rows().value(row, column.field);
            const bool isNumber = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
            if (!value.isNull())
                AppendXlsxCell(rows, sheetColumn, sheetRow, value.toString(), isNumber);
            ++sheetColumn;
        }
        rows += QStringLiteral("</row>");
    }
    WriteMinimalXlsx(path, sheetName, XlsxSheetXml(rows));
}

void writeWatchScreenXlsx(const QString &path, const WatchScreenCells &cells)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString rows;
    for (int row = 0; row < cells.rowCount; ++row) {
        rows += QStringLiteral("<row r=\"%1\">").arg(row + 1);
        for (int column = 0; column < cells.columnCount; ++column) {
            const QString text = cells.at(row, column);
            if (text.isEmpty())
                continue;
            const XlsxStyle style = row < 2 ? XlsxStyle::HeaderLight : column == 0 ? XlsxStyle::HeaderLight
                                                                                    : XlsxStyle::Default;
            AppendXlsxCell(rows, column, row + 1, text, false, style);
        }
        rows += QStringLiteral("</row>");
    }
    WriteMinimalXlsx(path, GetLangResText(341), XlsxSheetXml(rows));
}

QString watchScreenExportPath(const QDateTime &now)
{
    return productFolder() + QStringLiteral("/VLOKData/Ekran/") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"))
           + QStringLiteral("_Ekran.xlsx");
}
