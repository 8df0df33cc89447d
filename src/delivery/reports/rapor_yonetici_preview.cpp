// The preview of the report manager: its statement on a worker, its grid
// texts and its Excel file.

#include "delivery/reports/rapor_yonetici.h"

#include "delivery/postactions/post_action_templates.h"
#include "delivery/reports/report_sql.h"
#include "platform/shared_folders.h"

#include <QDir>
#include <QLocale>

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
    if (statement.isEmpty()) {
        result.noStatement = true;
        return result;
    }
    result.table = runReportTable(db, statement);
    return result;
}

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
    m_previewRows.clear();
    for (const QVariantList &row : result.table.rows) {
        QStringList texts;
        for (qsizetype i = 0; i < row.size(); ++i)
            texts << previewCellText(row[i], i == 0);
        m_previewRows << texts;
    }
    if (m_previewRows.isEmpty()) {
        QStringList empty(m_previewHeader.size());
        if (!empty.isEmpty())
            empty[0] = QStringLiteral("(Veri yok)");
        m_previewRows << empty;
    }
    m_previewShown = true;
    m_status = QStringLiteral("Rapor hazır. %1 satır gösteriliyor.").arg(m_previewRows.size());
}

std::optional<QString> TfrmRaporYonetici::excelPath(const QDateTime &now)
{
    if (!m_previewShown) {
        m_status = QStringLiteral("Önce \"Raporu Göster\" butonuna tıklayın.");
        return std::nullopt;
    }
    return raporExcelFolder() + u'/' + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_Rapor.xlsx");
}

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
        number = QLocale::c().toDouble(value.toString().trimmed(), &isNumber);
    }
    if (!isNumber)
        return value.toString();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number, 'g', 15);
}

QString raporExcelFileName(const QString &reportName, const QDateTime &now)
{
    QString name = SafeFileName(reportName.trimmed());
    name.replace(u' ', u'_');
    if (name.isEmpty())
        name = QStringLiteral("Rapor");
    return now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'_' + name + QStringLiteral(".xlsx");
}

QString raporExcelFolder()
{
    const QString folder = productFolder() + QStringLiteral("/VLOKData/Rapor");
    QDir().mkpath(folder);
    return folder;
}
