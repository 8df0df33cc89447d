/*
 * Writes the export files of a scenario's post actions: the bulk files first, then the single
 * export, each when its setting is on. The bulk part settles period, folder and base name once,
 * and its contents, reports and formats all build on those. The single export covers the time
 * since the run, or the row ranges of delivery marks, and saves the marks once its file is
 * written. Nothing here catches an ExportError, so a failed file ends the step: later files are
 * not written, and the marks stay unsaved.
 */
#include "delivery/exports/export_step.h"

#include "db/database.h"
#include "delivery/exports/export_file.h"
#include "delivery/postactions/delivery_marks.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/postactions/post_action_templates.h"
#include "delivery/reports/report_workbook.h"
#include "platform/shared_folders.h"
#include "platform/station_folders.h"
#include "util/lang_res.h"


#include <array>
#include <atomic>
#include <optional>
#include <thread>

namespace {

// Atomic, so it can be set on one thread while a step reads it on another. Zero or less means no
// pause.
std::atomic<qint64> g_pauseInExportStepMs{0};

struct BulkFormat
{
    const char *format;
    const char *extension;
    const char *tag;
    // A pointer to the setting that switches the format on, read with .* on the action's settings,
    // so one loop serves all the formats.
    bool TSenaryoAksiyon::*enabled;
};

// The order is that in which a content's files are written. The format names must be ones
// ExportContentToFile knows, since it writes an unknown one as CSV whatever the extension.
const std::array<BulkFormat, 5> kBulkFormats = {{
    {"CSV", ".csv", "Export.CSV", &TSenaryoAksiyon::BulkCsvEtkin},
    {"XLSX", ".xlsx", "Export.Excel", &TSenaryoAksiyon::BulkExcelEtkin},
    {"JSON", ".json", "Export.JSON", &TSenaryoAksiyon::BulkJsonEtkin},
    {"TXT", ".txt", "Export.TXT", &TSenaryoAksiyon::BulkTxtEtkin},
    {"XML", ".xml", "Export.XML", &TSenaryoAksiyon::BulkXmlEtkin},
}};

QString defaultBulkFolder()
{
    return dataFolder() + QStringLiteral("/TopluGonderi");
}

QString makeFolder(const QString &folder)
{
    // An empty reason means success; otherwise the export stops here, before a file is begun.
    if (const QString reason = makeStationFolder(folder); !reason.isEmpty())
        throw ExportError(QStringLiteral("Cannot create export folder %1: %2").arg(folder, reason));
    return folder;
}

class ExportStep
{
public:
    // The time is fixed once, so that windows, file names and the generated-at value agree however
    // long the export takes.
    ExportStep(Database &db, const ExportStepRun &run)
        : m_db(db), m_run(run), m_settings(run.settings),
          m_now(run.now.isValid() ? run.now : QDateTime::currentDateTime())
    {
    }

    void run()
    {
        if (m_settings.BulkEtkin)
            runBulk();
        if (m_settings.ExportEtkin)
            runSingle();
    }

private:
    void log(const QString &tag, const QString &text) const
    {
        if (m_run.log)
            m_run.log(tag, text);
        else
            LogWebPost(tag, text);
    }

    void runBulk()
    {
        // Must come first: it fills m_from and m_to, which the folder template, the base name and
        // each bulk selection use.
        PeriodRange(m_settings, m_from, m_to, m_now);
        const QString toplu = QStringLiteral("Toplu");
        m_folder = ResolveBulkFolder(ExpandFileTemplate(m_settings.BulkDosyaKlasor, m_run.scenarioName, m_settings,
                                                        m_from, m_to, m_run.scenarioId, nullptr, toplu));
        // Made safe by the template expansion: the files stay in the folder.
        m_base = BulkBaseName(m_settings, m_run.scenarioName, m_from, m_to, nullptr, m_run.scenarioId, toplu);

        if (m_settings.BulkIcerikP01)
            exportBulkContent(QStringLiteral("P01"));
        if (m_settings.BulkIcerikRaporDosyasi)
            exportBulkReports();
        if (m_settings.BulkIcerikP02)
            exportBulkContent(QStringLiteral("P02"));
        if (m_settings.BulkIcerikOSF)
            exportBulkContent(QStringLiteral("OSF"));
        if (m_settings.EmailOsfEk) {
            OsfTemplateRequest request;
            request.outputDir = m_folder;
            request.prefix = m_base;
            // Uses the hourly, multiplied content, unlike the "OSF" content exported just above.
            request.selection = selection(QStringLiteral("OSFHourly"), m_from, m_to, false);
            request.lang = m_run.lang;
            request.log = [this](const QString &tag, const QString &text) { log(tag, text); };
            QStringList written;
            BuildOsfTemplateFiles(m_db, request, written);
        }
        if (m_settings.BulkIcerikEndeks)
            exportBulkContent(QStringLiteral("Endeks"));
        if (m_settings.BulkIcerikEkran)
            exportBulkContent(QStringLiteral("EkranKaydi"));
    }

    // Leaves meterIds and rows unset, which means the whole scenario and the date window;
    // runSingle adds the row ranges itself.
    ExportSelection selection(const QString &content, const QDateTime &from, const QDateTime &to,
                              bool includeReadAt) const
    {
        ExportSelection s;
        s.scenarioId = m_run.scenarioId;
        s.from = from;
        s.to = to;
        s.content = content;
        s.includeReadAt = includeReadAt;
        return s;
    }

    void exportBulkContent(const QString &content)
    {
        // A base name "X" gives X_P01.csv, X_P01.xlsx and so on, so the contents do not overwrite
        // each other in the shared folder.
        const QString name = m_base + u'_' + content;
        for (const BulkFormat &format : kBulkFormats) {
            if (!(m_settings.*format.enabled))
                continue;
            ExportFileRequest request;
            request.path = postActionFilePath(m_folder, name + QLatin1String(format.extension));
            request.format = QLatin1String(format.format);
            request.selection = selection(content, m_from, m_to, false);
            request.scenarioName = m_run.scenarioName;
            request.generatedAt = m_now;
            // Each format is an export run of its own over the database; no rows are kept from one
            // format for the next.
            const int rows = ExportContentToFile(m_db, request);
            log(QLatin1String(format.tag), QStringLiteral("icerik=%1 rows=%2 path=%3")
                                               .arg(content, QString::number(rows), request.path));
        }
    }

    QList<int> scenarioMeters()
    {
        Statement query = m_db.prepare("SELECT MeterId FROM SenaryoSayac WHERE SenaryoId = :sid");
        query.bind(":sid", m_run.scenarioId);
        QList<int> ids;
        while (query.step()) {
            const int id = query.integer(0);
            // Ids of zero or below and repeated ones are left out; the rest keep the order in
            // which the query gives them.
            if (id > 0 && !ids.contains(id))
                ids << id;
        }
        return ids;
    }

    void exportBulkReports()
    {
        const QString tag = QStringLiteral("Export.Report");
        // Reports exist only as workbooks, so they depend on the Excel setting. This is logged and
        // not thrown, so the contents that follow are still exported.
        if (!m_settings.BulkExcelEtkin) {
            log(tag, QStringLiteral("skip=Excel format is not selected"));
            return;
        }
        const QList<int> allowed = scenarioMeters();
        // Pieces that are not whole numbers are skipped, empty ones included: "3; 7;x;" gives
        // reports 3 and 7.
        for (const QString &piece : m_settings.BulkRaporIds.split(u';')) {
            bool ok = false;
            const int id = piece.trimmed().toInt(&ok);
            if (!ok)
                continue;
            const QString path = postActionFilePath(
                m_folder, m_base + QStringLiteral("_Rapor_") + QString::number(id) + QStringLiteral(".xlsx"));
            // The report gets the period as dates without times, and the scenario's meters as its
            // allowed list. Its result is logged and not tested here.
            const ReportWorkbookResult result = WriteReportXlsx(m_db, path, id, m_from.date(), m_to.date(),
                                                                m_settings.BulkRaporIntervalMin, allowed);
            log(tag, QStringLiteral("report=%1 rows=%2 detail=%3")
                         .arg(QString::number(id), QString::number(result.rows), result.detail));
        }
    }

    void runSingle()
    {
        QDateTime from = m_run.runAt;
        QDateTime to = m_now;
        // With the run at 14:00 and now at 13:00, the window would end before it starts and select
        // nothing, so the whole day of now is taken instead.
        if (m_now < m_run.runAt) {
            from = QDateTime(m_now.date(), QTime(0, 0));
            to = QDateTime(m_now.date(), QTime(23, 59, 59));
        }
        const QString folder = makeFolder(resolvePostActionFolder(
            ExpandFileTemplate(m_settings.ExportKlasor, m_run.scenarioName, m_settings, from, to, m_run.scenarioId,
                               nullptr, QString()),
            dataFolder(), QStringLiteral("Export")));
        const QString base = singleExportBaseName(m_run.scenarioId, m_run.scenarioName, m_now);

        const QString format = m_settings.ExportFormat.toUpper();
        static const QStringList known = {QStringLiteral("CSV"), QStringLiteral("JSON"), QStringLiteral("TXT"),
                                          QStringLiteral("XML"), QStringLiteral("XLSX")};
        // Checked here because ExportContentToFile would write an unknown format as CSV, under a
        // misleading extension. The upper-case form lets "xlsx" pass as well.
        if (!known.contains(format))
            throw ExportError(QStringLiteral("Desteklenmeyen export formati: ") + m_settings.ExportFormat);

        ExportFileRequest request;
        request.path = postActionFilePath(folder, base + u'.' + format.toLower());
        request.format = format;
        // Read time counts here, unlike in the bulk files: a row with an older time stamp that was
        // read since the run is exported too.
        request.selection = selection(QStringLiteral("Rapor"), from, to, true);
        // Tables named in the marks then go by row-id range; the date window stays in force for
        // the others.
        if (m_run.marks)
            request.selection.rows = m_run.marks->ranges();
        request.scenarioName = m_run.scenarioName;
        request.generatedAt = m_now;
        // An exception leaves before the marks are saved, so rows that reached no file are not
        // recorded as delivered.
        const int rows = ExportContentToFile(m_db, request);
        // The file is written: its rows are delivered.
        if (m_run.marks)
            m_run.marks->saveAll();
        // The from and to logged for the other formats are the date window, even where marks chose
        // the rows.
        if (format == QLatin1String("XLSX"))
            log(QStringLiteral("Export.Excel.Default"),
                QStringLiteral("rows=%1 path=%2").arg(QString::number(rows), request.path));
        else
            log(QStringLiteral("Export.%1.Default").arg(format),
                QStringLiteral("rows=%1 from=%2 to=%3 path=%4")
                    .arg(QString::number(rows), DbDateTimeText(from), DbDateTimeText(to), request.path));
    }

    Database &m_db;
    // The run and the settings inside it are only referred to, so the caller's object must outlive
    // this one.
    const ExportStepRun &m_run;
    const TSenaryoAksiyon &m_settings;
    QDateTime m_now;
    QDateTime m_from;
    QDateTime m_to;
    QString m_folder;
    QString m_base;
};

} // namespace

// Empty or not, the setting ends in a folder that exists, or in an ExportError.
QString ResolveBulkFolder(const QString &folder)
{
    return makeFolder(resolvePostActionFolder(folder.trimmed(), defaultBulkFolder(), QStringLiteral("Export")));
}

QString singleExportBaseName(int scenarioId, const QString &scenarioName, const QDateTime &now)
{
    QString name = scenarioName;
    name.replace(u' ', u'_');
    // The three values go into one arg() call, so a "%3" in a scenario name is not taken for a
    // place marker. Scenario 7 named "Ana Hat" gives Senaryo_7_Ana_Hat_ and the time to the
    // second.
    return SafeFileName(QStringLiteral("Senaryo_%1_%2_%3")
                            .arg(QString::number(scenarioId), name, now.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
}

void RunExportStep(Database &db, const ExportStepRun &run)
{
    if (!run.settings.ExportEtkin && !run.settings.BulkEtkin)
        return;
    ExportStep(db, run).run();
}

void setPauseInExportStep(std::chrono::milliseconds pause)
{
    g_pauseInExportStepMs.store(pause.count());
}

void RunExportStep(const PostActionStepContext &context)
{
    if (const qint64 pause = g_pauseInExportStepMs.load(); pause > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    ExportStepRun run;
    run.settings = context.Action();
    run.scenarioId = context.Work.ScenarioId;
    run.scenarioName = context.Work.ScenarioName;
    run.runAt = context.Work.RunAt;
    run.lang = GetLangResDil();
    // Declared outside the if because run.marks points into it until the export returns. Marks are
    // set up for the single export alone; the bulk files go by their period.
    std::optional<DeliveryMarks> marks;
    if (run.settings.ExportEtkin) {
        marks.emplace(context.Connection, run.scenarioId, kExportDelivery, run.runAt);
        run.marks = &*marks;
    }
    RunExportStep(context.Connection, run);
}
