/*
 * Shows what templates of the notification settings would read like, using sample values and a
 * caller-supplied clock. The caller gathers a ScenarioPreviewContext, for which
 * previewSampleRecipient and previewSerialNo supply two of the values, and passes it with each
 * template to ExpandPreview. The results then go through previewHint or previewStatusText for
 * display. Only previewSerialNo and loadScenarioReportItems touch the database, and both just
 * read.
 */
#include "delivery/postactions/scenario_settings_preview.h"

#include "db/database.h"


namespace {

const QString kSampleRecipient = QStringLiteral("ornek@firma.com");

QString stamp(const QDateTime &at, const QString &format)
{
    return at.toString(format);
}

} // namespace

QString ExpandPreview(const QString &templ, const ScenarioPreviewContext &c)
{
    if (templ.isEmpty())
        return {};
    const QString name = c.scenarioName.trimmed().isEmpty() ? QStringLiteral("Senaryo") : c.scenarioName.trimmed();
    const QString ts = stamp(c.now, QStringLiteral("yyyyMMdd_HHmmss"));
    // Serves as both the start and the end date, so the preview shows the current day whichever
    // period is chosen.
    const QString today = stamp(c.now, QStringLiteral("yyyyMMdd"));
    // The order of the rows matters, since each replacement also runs over text inserted by
    // earlier ones. A scenario named "{TS}" is therefore previewed as the time stamp, whereas
    // "{SENARYO}" inside a serial number stays as it is.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("{SENARYO}"), name},
        {QStringLiteral("{SENARYO_ID}"), QString::number(c.scenarioId)},
        {QStringLiteral("{TARIH}"), stamp(c.now, QStringLiteral("dd.MM.yyyy HH:mm"))},
        {QStringLiteral("{RUN_AT}"), stamp(c.now, QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
        {QStringLiteral("{ALICI}"), c.recipient},
        {QStringLiteral("{SAYAC_SAYISI}"), QString::number(c.meterCount)},
        {QStringLiteral("{RUN_ID}"), QStringLiteral("preview_run")},
        {QStringLiteral("{SERI_NO}"), c.serialNo.isEmpty() ? QStringLiteral("Toplu") : c.serialNo},
        {QStringLiteral("{DONEM}"), c.periodText},
        {QStringLiteral("{DATEFROM}"), today},
        {QStringLiteral("{DATETO}"), today},
        {QStringLiteral("{TS}"), ts},
        {QStringLiteral("{yyyyMMdd_HHmm}"), stamp(c.now, QStringLiteral("yyyyMMdd_HHmm"))},
        {QStringLiteral("{yyyyMMdd_HHmmss}"), ts},
    };
    QString result = templ;
    // The closing brace belongs to the search text, so "{SENARYO}" does not match the start of
    // "{SENARYO_ID}", nor "{yyyyMMdd_HHmm}" the start of the longer stamp.
    for (const auto &[placeholder, value] : values)
        result.replace(placeholder, value, Qt::CaseInsensitive);
    return result;
}

QString previewSampleRecipient(const QString &bulkMailAlici, const QString &emailAlici)
{
    QString text = bulkMailAlici.trimmed();
    if (text.isEmpty())
        text = emailAlici.trimmed();
    if (text.isEmpty())
        text = kSampleRecipient;
    // A ";" wins even when a "," comes earlier: "a,b;c" is cut to "a,b", while "a,b" alone becomes
    // "a".
    qsizetype cut = text.indexOf(u';');
    if (cut < 0)
        cut = text.indexOf(u',');
    if (cut >= 0)
        text.truncate(cut);
    return text.trimmed();
}

QString previewHint(const QString &result)
{
    return QStringLiteral("Önizleme: ") + (result.isEmpty() ? QStringLiteral("(boş)") : result);
}

QString previewStatusText(const QString &subjectResult, const QString &smsResult)
{
    if (!subjectResult.isEmpty())
        return QStringLiteral("Designer Preview | Mail: ") + subjectResult.left(120);
    if (!smsResult.isEmpty())
        return QStringLiteral("Designer Preview | SMS: ") + smsResult.left(120);
    return {};
}

QString previewSerialNo(Database &db, int scenarioId, int meterCount)
{
    // With no meter or several there is no single serial to show, so the query is skipped and
    // ExpandPreview turns the empty text into "Toplu".
    if (meterCount != 1)
        return {};
    // meterCount comes from the caller and may differ from the rows in the table. The sort and the
    // limit give the lowest serial in that case instead of an arbitrary one.
    Statement query = db.prepare("SELECT m.SerialNumber FROM SenaryoSayac ss INNER JOIN Meter m ON m.Id = ss.MeterId "
                                 "WHERE ss.SenaryoId = :sid ORDER BY m.SerialNumber LIMIT 1");
    query.bind(":sid", scenarioId);
    return query.step() ? query.text(0) : QString();
}

QList<ScenarioReportItem> loadScenarioReportItems(Database &db)
{
    QList<ScenarioReportItem> items;
    // Sorting by Id as well keeps reports of the same name in a stable order between loads.
    Statement query = db.prepare("SELECT Id, Ad FROM Rapor ORDER BY Ad, Id");
    while (query.step())
        items.append({query.integer(0), query.text(1)});
    return items;
}
