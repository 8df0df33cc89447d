#include "readings/readout_parser.h"

#include "readings/index_sheet.h"
#include "readings/nothing_stored_report.h"
#include "readings/reading_files.h"
#include "readings/reading_sheet_save.h"
#include "readings/readout_branches.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_records.h"

#include "comm/sayac_nokta.h"
#include "sheet/xls_workbook.h"
#include "util/lang_res.h"

#include <QStringList>

#include <stdexcept>

ReadoutParser::ReadoutParser(ReadingsHost &host, ReadingWriters &writers)
    : m_host(host)
    , m_writers(writers)
{
}

void ReadoutParser::ParseReadout(const QString &raw, const TSayacKontekst &ctx, const Parsed &parsed)
{
    TSayacKontekst copy = ctx;
    try {
        if (copy.Grup == QLatin1String("TABLO") || copy.Grup == QLatin1String("TABLO3")) {
            parseIndexTable(raw, copy);
        } else if (copy.Grup == QLatin1String("SERVIS")) {
            if (m_serviceBranch)
                m_serviceBranch(raw, copy);
        } else {
            if (m_profileBranch)
                m_profileBranch(raw, copy, parsed);
            return;
        }
        if (parsed)
            parsed();
    } catch (const std::exception &error) {
        m_host.AddOtoLog(readoutParseErrorLine(copy.Grup, copy.Komut, error));
    } catch (...) {
        m_host.AddOtoLog(readoutParseErrorLine(copy.Grup, copy.Komut, std::runtime_error("bilinmeyen hata")));
    }
}

// The readout is cleaned and split once, by whichever of the file thread
// and the writer thread needs it first; the sheet is made and saved on the
// file thread and the rows go to the index-table writer, each whatever
// becomes of the other. An empty readout makes neither.
void ReadoutParser::parseIndexTable(const QString &raw, TSayacKontekst &ctx)
{
    const bool sheet = ctx.ExcelKaydet || ctx.ExcelGoster;
    if (raw.isEmpty() || (!sheet && !ctx.VTKaydet))
        return;
    const auto readout = std::make_shared<const IndexReadout>(raw);
    if (sheet)
        saveIndexSheet(readout, ctx);
    if (ctx.VTKaydet)
        m_writers.pDBWriteTabloData(ctx, readout,
                                    nothingStoredReport(m_host, m_writers, ctx, QStringLiteral("TABLO-DB"), m_now));
}

void ReadoutParser::saveIndexSheet(const std::shared_ptr<const IndexReadout> &readout, const TSayacKontekst &ctx)
{
    ReadingsHost *host = &m_host;
    auto work = [host, readout, ctx, lang = GetLangResDil(), longTime = m_userTime.longTime,
                 clock = m_now]() -> WriterChain::Completion {
        QString readingFile;
        QString failure;
        bool made = false;
        qsizetype lines = 0;
        try {
            const IndexReadout::Parts &parts = readout->parts();
            lines = parts.records.size();
            XlsWorkbook book;
            fillIndexSheet(book.addSheet(QStringLiteral("Sheet1")), parts.records, parts.brand, lang, longTime);
            const QString folder = readingKindFolder(ctx.SaySer, ctx.SayDes, QStringLiteral("1-"), ctx.Grup);
            const auto stamp = [&clock] { return readingStamp(clock ? clock() : QDateTime::currentDateTime()); };
            makeReadingFolder(folder);
            readingFile = folder + u'/' + readingFileName(stamp(), ctx.SaySer, ctx.Grup);
            if (ctx.ExcelKaydet) {
                // The list file may be open in another program: the reading
                // is then kept under a new stamp beside it.
                const ReadingSaveResult saved = saveReadingFiles(
                    {[&book](const QString &path) { book.save(path); }, stamp, folder, ctx.SaySer, ctx.Grup});
                readingFile = saved.readingFile;
                failure = readingNotSavedLine(saved);
            }
            made = true;
        } catch (const std::exception &error) {
            failure = readoutParseErrorLine(ctx.Grup, ctx.Komut, error);
        }
        // A sheet that could not be made ends here; one that was made (saved
        // or not) is opened on request and reported.
        const QString report = !made ? QString()
                                     : QStringLiteral("[TABLO-DB] SLL=%1 VTKaydet=%2 SayId=%3 Grup=%4")
                                         .arg(lines)
                                         .arg(ctx.VTKaydet ? QStringLiteral("True") : QStringLiteral("False"))
                                         .arg(ctx.SayId)
                                         .arg(ctx.Grup);
        return [host, readingFile, failure, report, show = ctx.ExcelGoster] {
            if (!failure.isEmpty())
                host->AddOtoLog(failure);
            if (show && !readingFile.isEmpty())
                host->acKlzExecute(readingFile);
            if (!report.isEmpty())
                host->AddOtoLog(report);
        };
    };
    m_writers.submitFileWork(QStringLiteral("1-%1 sheet, meter %2").arg(ctx.Grup).arg(ctx.SayId), std::move(work));
}
