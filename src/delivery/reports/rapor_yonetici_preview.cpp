// The preview of the report manager: its statement on a worker, its grid
// texts and its Excel file.

#include "delivery/reports/rapor_yonetici.h"

#include "db/database.h"
#include "delivery/postactions/post_action_templates.h"
#include "delivery/reports/report_sql.h"
#include "platform/shared_folders.h"
#include "platform/station_folders.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <stdexcept>

namespace {

// The folder of a report workbook could not be made, or is not the
// station's (another user's folder or link on the way).
QString folderNotMadeText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Klasör oluşturulamadı: %1: %2").arg(QDir::toNativeSeparators(folder), reason);
}

} // namespace

// The request carries copies of the id and the dates, so the worker never reads editor fields that
// the user may change meanwhile.
std::optional<TfrmRaporYonetici::PreviewRequest> TfrmRaporYonetici::previewRequest()
{
    if (m_currentRaporId < 0) {
        m_status = QStringLiteral("Önce rapor seçin!");
        return std::nullopt;
    }
    m_status = QStringLiteral("Sorgu çalışıyor...");
    return PreviewRequest{m_currentRaporId, dateFrom, dateTo};
}

TfrmRaporYonetici::PreviewResult TfrmRaporYonetici::runPreview(Database &db, const PreviewRequest &request)
{
    PreviewResult result;
    const ReportStatement statement = BuildReportSQL(db, request.raporId, request.from, request.to);
    // BuildReportSQL returns an empty statement for a report without columns, with a failing
    // formula or without any meter reference. This is kept apart from a statement that ran and
    // found no rows.
    if (statement.isEmpty()) {
        result.noStatement = true;
        return result;
    }
    result.table = runReportTable(db, statement);
    return result;
}

// The error is tested first, because the result holds nothing useful when the worker threw. Both
// early returns leave the grid of an earlier preview in place, and with it what excelPath and
// previewTable offer.
void TfrmRaporYonetici::previewFinished(const PreviewResult &result, const QString &error)
{
    if (!error.isEmpty()) {
        m_status = QStringLiteral("Hata: ") + error;
        return;
    }
    if (result.noStatement) {
        m_status = QStringLiteral("Formül yoktur ya da hatalı.");
        return;
    }
    m_previewHeader = result.table.columns;
    m_previewRows = previewGridRows(result.table);
    m_previewShown = true;
    m_status = QStringLiteral("Rapor hazır. %1 satır gösteriliyor.").arg(m_previewRows.size());
}

QList<QStringList> TfrmRaporYonetici::previewGridRows(const ReportTable &table)
{
    QList<QStringList> rows;
    for (const QVariantList &row : table.rows) {
        QStringList texts;
        for (qsizetype i = 0; i < row.size(); ++i)
            texts << previewCellText(row[i], i == 0);
        rows << texts;
    }
    if (rows.isEmpty()) {
        // The list starts as one empty text per column, so a table of three columns gives "(Veri
        // yok)", "", "". Without columns there is no first cell to fill.
        QStringList empty(table.columns.size());
        if (!empty.isEmpty())
            empty[0] = QStringLiteral("(Veri yok)");
        rows << empty;
    }
    return rows;
}

// Looks for the report, the folder and the statement in that order, and stops at the first one
// missing with its reason in infoText. filePath is set before the statement is built, so callers
// must go by the return value and not by a filled path.
bool TfrmRaporYonetici::GenerateDefaultReportExcel(Database &db, const QDate &dateFrom, const QDate &dateTo,
                                                   const QString &outputDir, QString &filePath, QString &infoText)
{
    filePath.clear();
    infoText.clear();
    Statement first = db.prepare("SELECT Id, Ad FROM Rapor ORDER BY Id LIMIT 1");
    if (!first.step()) {
        infoText = QStringLiteral("Rapor tanımı bulunamadı");
        return false;
    }
    const int raporId = first.integer(0);
    const QString name = first.text(1);
    QString folder = outputDir.trimmed();
    if (folder.isEmpty())
        folder = dataFolder() + QStringLiteral("/Rapor");
    if (const QString reason = makeStationFolder(folder); !reason.isEmpty()) {
        infoText = folderNotMadeText(folder, reason);
        return false;
    }
    filePath = folder + u'/' + raporExcelFileName(name, QDateTime::currentDateTime());

    const ReportStatement statement = BuildReportSQL(db, raporId, dateFrom, dateTo);
    if (statement.isEmpty()) {
        infoText = QStringLiteral("Rapor SQL üretilemedi");
        return false;
    }
    const ReportTable result = runReportTable(db, statement);
    // The workbook is written from the preview's display texts rather than the raw values, so it
    // matches what the window's grid would show.
    ReportTable grid;
    grid.columns = result.columns;
    const QList<QStringList> rows = previewGridRows(result);
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &text : row)
            values << (text.isEmpty() ? QVariant() : QVariant(text));
        grid.rows << values;
    }
    writeReportTableXlsx(filePath, grid, ReportHeaderLook::Grey);
    if (!QFile::exists(filePath)) {
        infoText = QStringLiteral("Excel dosyası üretilemedi");
        return false;
    }
    infoText = QStringLiteral("reportId=%1 rows=%2 path=%3").arg(raporId).arg(rows.size()).arg(filePath);
    return true;
}

// Unlike raporExcelFileName this uses a fixed ending: 5 March 2024, 14:07:09 gives
// "20240305_140709_Rapor.xlsx".
std::optional<QString> TfrmRaporYonetici::excelPath(const QDateTime &now)
{
    if (!m_previewShown) {
        m_status = QStringLiteral("Önce \"Raporu Göster\" butonuna tıklayın.");
        return std::nullopt;
    }
    try {
        return raporExcelFolder() + u'/' + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_Rapor.xlsx");
    } catch (const std::runtime_error &error) {
        // The message was turned into UTF-8 by toStdString when it was thrown, so it is read back
        // the same way to keep its Turkish letters.
        m_status = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// Rebuilds a table from the grid's texts, so numbers are already strings in the user's format.
// Empty texts become null values, as in GenerateDefaultReportExcel.
ReportTable TfrmRaporYonetici::previewTable() const
{
    ReportTable table;
    table.columns = m_previewHeader;
    for (const QStringList &row : m_previewRows) {
        QVariantList values;
        for (const QString &text : row)
            values << (text.isEmpty() ? QVariant() : QVariant(text));
        table.rows << values;
    }
    return table;
}

QString previewCellText(const QVariant &value, bool firstColumn)
{
    if (value.isNull())
        return {};
    if (firstColumn)
        return value.toString();
    bool isNumber = false;
    double number = 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::Int) {
        number = value.toDouble();
        isNumber = true;
    } else {
        // The C locale is used so that a stored text such as "12.50" reads as a number whatever
        // decimal sign the user has set. Text that does not parse is returned unchanged.
        number = QLocale::c().toDouble(value.toString().trimmed(), &isNumber);
    }
    if (!isNumber)
        return value.toString();
    QLocale locale;
    // Without group separators 1234567.5 shows as "1234567,5" in a German setting, not
    // "1.234.567,5". Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number, 'g', 15);
}

QString raporExcelFileName(const QString &reportName, const QDateTime &now)
{
    QString name = SafeFileName(reportName.trimmed());
    name.replace(u' ', u'_');
    // Keeps the name from ending as a bare stamp and "_". A report called "Ay Sonu" gives
    // "Ay_Sonu" after the stamp.
    if (name.isEmpty())
        name = QStringLiteral("Rapor");
    return now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'_' + name + QStringLiteral(".xlsx");
}

QString raporExcelFolder()
{
    const QString folder = dataFolder() + QStringLiteral("/Rapor");
    if (const QString reason = makeStationFolder(folder); !reason.isEmpty())
        throw std::runtime_error(folderNotMadeText(folder, reason).toStdString());
    return folder;
}
