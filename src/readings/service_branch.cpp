// The service-table branch of the readout parser: a copy of the operator's
// service template of the interface language, one row per readout line.
#include "readings/nothing_stored_report.h"
#include "readings/reading_files.h"
#include "readings/reading_sheet_save.h"
#include "readings/readout_records.h"
#include "readings/reading_writers.h"
#include "readings/readout_branches.h"
#include "readings/readings_host.h"
#include "readings/readout_error.h"
#include "readings/readout_parser.h"
#include "comm/sayac_nokta.h"
#include "readings/service_rows.h"
#include "sheet/template_lookup.h"
#include "sheet/xls_template.h"
#include "util/lang_res.h"

namespace {

QString serviceTemplateName(int lang)
{
    switch (lang) {
    case 1: return QStringLiteral("Servise.xls");
    case 2: return QStringLiteral("Servisd.xls");
    default: return QStringLiteral("Servis.xls");
    }
}

// An empty cell matches none of the kinds, so nothing is written and the template's own content
// stays.
void writeRow(XlsTemplate &sheet, int row, const ServiceRow &cells)
{
    for (int column = 0; column < int(cells.size()); ++column) {
        const ServiceCell &cell = cells[size_t(column)];
        if (const auto *text = std::get_if<QString>(&cell))
            sheet.setText(row, column, *text);
        else if (const auto *number = std::get_if<double>(&cell))
            sheet.setNumber(row, column, *number);
        else if (const auto *when = std::get_if<QDateTime>(&cell))
            sheet.setDateTime(row, column, *when);
        else if (const auto *date = std::get_if<QDate>(&cell))
            sheet.setDateTime(row, column, QDateTime(*date, QTime(0, 0)), true);
    }
}

// Fills the template and saves it; the reading file to open (empty when the
// readout had no line). Throws what ends the sheet.
QString writeServiceSheet(const TableReadout &readout, const TSayacKontekst &ctx, int lang, const QString &longTime,
                          const std::function<QDateTime()> &clock)
{
    // A function, not a value: each call reads the clock anew, so the save below can take a later
    // stamp than the name composed here. A null clock means the computer's current time.
    const auto stamp = [&clock] { return readingStamp(clock ? clock() : QDateTime::currentDateTime()); };
    XlsTemplate sheet(productTemplatePath(serviceTemplateName(lang)));
    // The template is opened before this test, so an error thrown by opening it ends an empty
    // readout too.
    if (!readout.anyLine)
        return {};
    writeRow(sheet, 0, serviceSheetHeader(lang));
    writeRow(sheet, 1, serviceMultiplierRow(ctx.Carpan, lang));
    for (int i = 0; i < readout.lines.size(); ++i)
        writeRow(sheet, i + 2, buildServiceRow(readout.lines.at(i), readout.brand, lang, longTime));

    const QString folder = readingKindFolder(ctx.SaySer, ctx.SayDes, QStringLiteral("5-"), ctx.Grup);
    makeReadingFolder(folder);
    QString readingFile = folder + u'/' + readingFileName(stamp(), ctx.SaySer, ctx.Grup);
    // The path from the save replaces the one composed above, as a new stamp may name another
    // file.
    if (ctx.ExcelKaydet) {
        // A failed retry is passed over: the service table is not stored elsewhere.
        readingFile = saveReadingFiles({[&sheet](const QString &path) { sheet.saveAs(path); }, stamp, folder,
                                        ctx.SaySer, ctx.Grup})
                          .readingFile;
    }
    return readingFile;
}

} // namespace

ServiceReadoutBranch::ServiceReadoutBranch(ReadingsHost &host, ReadingWriters &writers)
    : m_host(host), m_writers(writers)
{
}

// Cleaning and the check for missing data run in the caller; filling and saving the sheet are
// handed over as file work. That work does not use the host itself but leaves it to the completion
// it returns.
void ServiceReadoutBranch::operator()(const QString &raw, TSayacKontekst &ctx) const
{
    ReadingsHost *host = &m_host;
    const TableReadout readout = cleanTableReadout(raw);
    // An entirely empty readout is not reported here: it goes on to the work, which returns no
    // path for it.
    if (readout.anyLine && readout.lines.isEmpty()) {
        // A readout cut short before its "!" (or without data) makes no sheet:
        // the reading failed.
        nothingStoredReport(m_host, m_writers, ctx, QStringLiteral("SERVIS"), m_now)(
            QStringLiteral("okumada veri satırı yok"));
        return;
    }
    // The language, time form and clock are copied at submission, so a language changed meanwhile
    // does not reach a waiting sheet. The host is held by pointer and must outlive the work and
    // its completion.
    auto work = [host, readout, ctx, lang = GetLangResDil(), longTime = m_userTime.longTime,
                 clock = m_now]() -> WriterChain::Completion {
        QString readingFile;
        QString failure;
        try {
            readingFile = writeServiceSheet(readout, ctx, lang, longTime, clock);
        } catch (const std::exception &error) {
            // The throw came before readingFile was assigned, so it is still empty and the
            // completion logs the failure without opening anything.
            failure = readoutParseErrorLine(ctx.Grup, ctx.Komut, error);
        }
        return [host, readingFile, failure, show = ctx.ExcelGoster] {
            if (!failure.isEmpty())
                host->AddOtoLog(failure);
            if (show && !readingFile.isEmpty())
                host->acKlzExecute(readingFile);
        };
    };
    m_writers.submitFileWork(QStringLiteral("5-SERVIS sheet, meter %1").arg(ctx.SayId), std::move(work));
}

void installReadoutBranches(ReadoutParser &parser, const ProfileReadoutBranch &profile,
                            const ServiceReadoutBranch &service)
{
    parser.setProfileBranch(profile);
    parser.setServiceBranch(service);
}

// All four texts go in with one arg call; chained calls would take a "%1" inside an error text as
// a place to fill.
QString readoutParseErrorLine(const QString &grup, const QString &komut, const std::exception &error)
{
    return QStringLiteral("HATA [Veri parse %1/%2]: %3: %4")
        .arg(grup, komut, errorKindName(error), errorText(error));
}
