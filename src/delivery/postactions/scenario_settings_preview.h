#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Database;

// The preview values of the "Bildirimler" tab's templates: what a subject,
// SMS text or file name would read like, without running anything.
struct ScenarioPreviewContext
{
    QString scenarioName;   // the name edit's text
    int scenarioId = -1;
    QDateTime now;          // the clock of the preview
    QString recipient;      // sample recipient (previewSampleRecipient)
    int meterCount = 0;
    QString serialNo;       // the one meter's serial; empty: "Toplu"
    QString periodText;     // the period combo's caption
};

// The template with its placeholders (any case) replaced in a fixed order;
// an empty template gives an empty text.
QString ExpandPreview(const QString &templ, const ScenarioPreviewContext &context);

// The bulk recipients, else the e-mail recipients, else a sample address;
// cut before the first ";" (else ",") and trimmed.
QString previewSampleRecipient(const QString &bulkMailAlici, const QString &emailAlici);

// "Önizleme: <result>", or "Önizleme: (boş)".
QString previewHint(const QString &result);

// "Designer Preview | Mail: ..." from the subject, else "... | SMS: ..."; an
// empty text when both are empty (the status bar keeps its text).
QString previewStatusText(const QString &subjectResult, const QString &smsResult);

// The serial that "{SERI_NO}" previews for a scenario with exactly one meter
// (the window's connection); empty otherwise or without a row.
QString previewSerialNo(Database &db, int scenarioId, int meterCount);

// The formula reports the bulk export may attach, by name then id.
struct ScenarioReportItem
{
    int id = 0;
    QString name;
};
QList<ScenarioReportItem> loadScenarioReportItems(Database &db);
