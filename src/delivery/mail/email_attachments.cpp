/*
 * Writes the files that go with one message into a single folder and hands them back as
 * attachments. The folder and a base name are settled first; bulk contents, report workbooks,
 * readings workbook and OSF sheets then follow in that order, all named from that base. A
 * WrittenFiles object is set up ahead of every writer call, and the attachment is taken through it
 * once the writer has returned. Nothing is caught here, so the first error ends the message, and
 * files already written stay in the folder.
 */
#include "delivery/mail/email_attachments.h"

#include "db/database.h"
#include "delivery/exports/export_file.h"
#include "delivery/exports/export_step.h"
#include "delivery/exports/osf_template_files.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/reports/report_workbook.h"
#include "platform/written_files.h"

#include <QDir>

namespace {

// Settled once per message, before its first file: a base tested again later would meet the
// message's own files and come out with a suffix.
struct AttachmentPlace
{
    QString folder;
    QString base;
};

bool folderHasPrefix(const QString &folder, const QString &prefix)
{
    // Subfolders are left out. A folder that does not exist lists as empty, so any base counts as
    // free in it.
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString &entry : entries)
        if (entry.startsWith(prefix))
            return true;
    return false;
}

// `AddAttachmentIfExists`: the file a writer has just written at path, as it
// wrote it (see takeWrittenAttachment). A writer that returns has made its
// file: one it did not make is an error, never a file found at the name.
void addWritten(QList<MailAttachment> &files, WrittenFiles &written, const QString &path)
{
    files << takeWrittenAttachment(written, path);
}

// The window is a parameter because the readings workbook takes another one than the bulk
// contents. `rows` is left unset here; the readings workbook adds it afterwards.
ExportSelection selectionOf(const EmailAttachmentRequest &request, const QString &content, const QDateTime &from,
                            const QDateTime &to, bool includeReadAt)
{
    ExportSelection selection;
    selection.scenarioId = request.scenarioId;
    selection.from = from;
    selection.to = to;
    selection.content = content;
    selection.meterIds = request.meterIds;
    selection.includeReadAt = includeReadAt;
    return selection;
}

// Writes one content once in each switched-on format: "P01" with CSV and JSON on gives base +
// "_P01.csv" and base + "_P01.json". With all formats off it adds nothing.
void attachBulkContent(Database &db, const EmailAttachmentRequest &request, const AttachmentPlace &place,
                       const QString &content, QList<MailAttachment> &files)
{
    struct Format
    {
        bool on;
        const char *name;
        const char *extension;
        const char *tag;
    };
    const TSenaryoAksiyon &a = request.action;
    // The order here is the order of the attachments within one content.
    const Format formats[] = {{a.BulkCsvEtkin, "CSV", ".csv", "Email.Attach.CSV"},
                              {a.BulkExcelEtkin, "XLSX", ".xlsx", "Email.Attach.Excel"},
                              {a.BulkJsonEtkin, "JSON", ".json", "Email.Attach.JSON"},
                              {a.BulkTxtEtkin, "TXT", ".txt", "Email.Attach.TXT"},
                              {a.BulkXmlEtkin, "XML", ".xml", "Email.Attach.XML"}};
    for (const Format &format : formats) {
        if (!format.on)
            continue;
        const QString path = postActionFilePath(place.folder, place.base + u'_' + content
                                                                  + QString::fromLatin1(format.extension));
        ExportFileRequest file;
        file.path = path;
        file.format = QString::fromLatin1(format.name);
        file.selection = selectionOf(request, content, request.dateFrom, request.dateTo, false);
        file.scenarioName = request.scenarioName;
        file.generatedAt = request.now;
        // Must exist before the export starts, since the attachment is taken through it after the
        // export returns.
        WrittenFiles written;
        // The count is only logged: a content without rows is still attached, unlike a report.
        const int rows = ExportContentToFile(db, file);
        LogWebPost(QString::fromLatin1(format.tag), QStringLiteral("icerik=%1 rows=%2 path=%3").arg(content).arg(rows).arg(path));
        addWritten(files, written, path);
    }
}

void attachBulkReports(Database &db, const EmailAttachmentRequest &request, const AttachmentPlace &place,
                       QList<MailAttachment> &files)
{
    // Reports are made as workbooks only, so the Excel switch decides on them too.
    if (!request.action.BulkExcelEtkin) {
        LogWebPost(QStringLiteral("Email.Attach.Report"), QStringLiteral("skip=Excel format is not selected"));
        return;
    }
    const QStringList pieces = request.action.BulkRaporIds.split(u';');
    // A list such as "3; 7;x" gives the reports 3 and 7: blanks around a number are trimmed, and a
    // piece that is no number is passed over. An empty list gives one empty piece, which drops out
    // the same way.
    for (const QString &piece : pieces) {
        bool isNumber = false;
        const int raporId = piece.trimmed().toInt(&isNumber);
        if (!isNumber)
            continue;
        const QString path = postActionFilePath(place.folder, place.base + QStringLiteral("_Rapor_%1.xlsx").arg(raporId));
        WrittenFiles written;
        const ReportWorkbookResult result =
            WriteReportXlsx(db, path, raporId, request.dateFrom.date(), request.dateTo.date(),
                            request.action.BulkRaporIntervalMin, request.meterIds);
        // A report without rows adds no attachment, but it is logged below like the others, with
        // its detail text.
        if (result.rows > 0)
            addWritten(files, written, path);
        LogWebPost(QStringLiteral("Email.Attach.Report"),
                   QStringLiteral("report=%1 rows=%2 detail=%3").arg(raporId).arg(result.rows).arg(result.detail));
    }
}

} // namespace

// The underscore belongs to the test, so "Rapor2_P01.csv" does not block the base "Rapor". With
// "Rapor_P01.csv" present and tick 0x1A2B the result is "Rapor_00001A2B", or "Rapor_00001A2C" if
// that is taken too.
QString uniqueAttachmentBase(const QString &folder, const QString &base, quint64 tick)
{
    if (!folderHasPrefix(folder, base + u'_'))
        return base;
    QString candidate;
    do {
        // The mask keeps the low 32 bits, which fit the eight padded digits; after FFFFFFFF the
        // suffix goes on at 00000000.
        candidate = base + u'_' + QStringLiteral("%1").arg(tick++ & 0xFFFFFFFFu, 8, 16, QLatin1Char('0')).toUpper();
    } while (folderHasPrefix(folder, candidate + u'_'));
    return candidate;
}

QList<MailAttachment> BuildEmailAttachments(Database &db, const EmailAttachmentRequest &request)
{
    const QDateTime now = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    // A second window, from the start of the run until now, for the readings workbook alone; the
    // other files keep dateFrom and dateTo.
    QDateTime from2 = request.runAt.isValid() ? request.runAt : request.dateFrom;
    QDateTime to2 = now;
    // A clock that stands before the start would give a backward window. With a start at 10:00 and
    // now 09:00 on the 5th, the window becomes the whole 5th, up to 23:59:59.999.
    if (now < from2) {
        from2 = QDateTime(now.date(), QTime(0, 0));
        to2 = QDateTime(now.date(), QTime(23, 59, 59, 999));
    }

    const TSenaryoAksiyon &a = request.action;
    AttachmentPlace place;
    place.folder = ResolveBulkFolder(ExpandFileTemplate(a.BulkDosyaKlasor, request.scenarioName, a, request.dateFrom,
                                                        request.dateTo, request.scenarioId, &request.meterIds,
                                                        request.recipient));
    // Needs the resolved folder, because the test lists its files. When two recipients' messages
    // expand to the same base, the second finds the first one's files and gets a suffix.
    place.base = uniqueAttachmentBase(place.folder,
                                      BulkBaseName(a, request.scenarioName, request.dateFrom, request.dateTo,
                                                   &request.meterIds, request.scenarioId, request.recipient),
                                      static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()));

    QList<MailAttachment> files;
    const bool bulkMail = a.BulkEtkin && a.BulkMailEtkin;
    if (bulkMail) {
        // The text is both the content asked of the exporter and the part of the file name after
        // the base.
        const std::pair<bool, const char *> contents[] = {{a.BulkIcerikP01, "P01"},
                                                          {a.BulkIcerikP02, "P02"},
                                                          {a.BulkIcerikOSF, "OSF"},
                                                          {a.BulkIcerikEndeks, "Endeks"},
                                                          {a.BulkIcerikEkran, "EkranKaydi"}};
        for (const auto &[on, content] : contents)
            if (on)
                attachBulkContent(db, request, place, QString::fromLatin1(content), files);
        if (a.BulkIcerikRaporDosyasi)
            attachBulkReports(db, request, place, files);
    }
    // Independent of the bulk switches: an ordinary message can carry this workbook as well.
    if (a.EmailExcelEk) {
        const QString path = postActionFilePath(place.folder, place.base + QStringLiteral("_Okumalar.xlsx"));
        ExportFileRequest file;
        file.path = path;
        file.format = QStringLiteral("XLSX");
        file.selection = selectionOf(request, QStringLiteral("Email"), from2, to2, true);
        // Set only when the e-mail has marks; otherwise the from2 to to2 window selects the rows.
        file.selection.rows = request.rows;
        file.scenarioName = request.scenarioName;
        file.generatedAt = request.now;
        WrittenFiles written;
        const int rows = ExportContentToFile(db, file);
        LogWebPost(QStringLiteral("Email.Attach.Excel"), QStringLiteral("rows=%1 path=%2").arg(rows).arg(path));
        addWritten(files, written, path);
    }
    // The OSF sheets need bulk mail as well as their own switch.
    if (bulkMail && a.EmailOsfEk) {
        OsfTemplateRequest osf;
        osf.outputDir = place.folder;
        osf.prefix = place.base;
        osf.selection = selectionOf(request, QStringLiteral("OSF"), request.dateFrom, request.dateTo, false);
        osf.lang = request.lang;
        osf.log = [](const QString &tag, const QString &text) { LogWebPost(tag, text); };
        // One object covers all sheets of the call, as their paths are known only when it returns.
        // If it throws halfway, none of them is attached.
        WrittenFiles written;
        QStringList sheets;
        BuildOsfTemplateFiles(db, osf, sheets);
        for (const QString &sheet : sheets)
            addWritten(files, written, sheet);
    }
    return files;
}
