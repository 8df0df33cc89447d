#include "readings/readout_parser.h"

#include "readings/index_sheet.h"
#include "readings/reading_files.h"
#include "readings/reading_sheet_save.h"
#include "readings/readout_branches.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_cleaning.h"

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

void ReadoutParser::ParseReadout(const QString &raw, const TSayacKontekst &ctx)
{
    TSayacKontekst copy = ctx;
    try {
        if (copy.Grup == QLatin1String("TABLO") || copy.Grup == QLatin1String("TABLO3"))
            parseIndexTable(raw, copy);
        else if (copy.Grup == QLatin1String("SERVIS")) {
            if (m_serviceBranch)
                m_serviceBranch(raw, copy);
        } else if (m_profileBranch) {
            m_profileBranch(raw, copy);
        }
    } catch (const std::exception &error) {
        m_host.AddOtoLog(readoutParseErrorLine(copy.Grup, copy.Komut, error));
    } catch (...) {
        m_host.AddOtoLog(readoutParseErrorLine(copy.Grup, copy.Komut, std::runtime_error("bilinmeyen hata")));
    }
}

void ReadoutParser::parseIndexTable(const QString &raw, TSayacKontekst &ctx)
{
    if (!ctx.ExcelKaydet && !ctx.ExcelGoster) {
        if (ctx.VTKaydet)
            m_writers.pDBWriteTabloData(ctx, cleanReadoutLines(raw), readoutBrand(raw));
        return;
    }
    if (splitReadoutLines(raw).isEmpty())
        return;
    const QString brand = readoutBrand(raw);
    const QStringList lines = cleanReadoutLines(raw);
    const int lang = GetLangResDil();

    XlsWorkbook book;
    fillIndexSheet(book.addSheet(QStringLiteral("Sheet1")), lines, brand, lang, m_userTime.longTime);

    const QString folder = readingKindFolder(ctx.SaySer, ctx.SayDes, QStringLiteral("1-"), ctx.Grup);
    makeReadingFolder(folder);
    QString stamp = readingStamp(QDateTime::currentDateTime());
    QString readingFile = folder + u'/' + readingFileName(stamp, ctx.SaySer, ctx.Grup);
    if (ctx.ExcelKaydet) {
        try {
            book.save(readingFile);
            book.save(folder + u'/' + latestReadingFileName(ctx.SaySer, ctx.Grup));
        } catch (const std::exception &) {
            // The list file may be open in another program: keep this
            // reading under a new stamp beside it.
            stamp = readingStamp(QDateTime::currentDateTime());
            readingFile = folder + u'/' + readingFileName(stamp, ctx.SaySer, ctx.Grup);
            try {
                book.save(readingFile);
                book.save(folder + u'/' + stampedLatestReadingFileName(stamp, ctx.SaySer, ctx.Grup));
            } catch (const std::exception &again) {
                m_host.AddOtoLog(QStringLiteral("HATA [TABLO-DB]: %1 kaydedilemedi: %2")
                                     .arg(readingFile, QString::fromUtf8(again.what())));
            }
        }
    }
    if (ctx.ExcelGoster)
        m_host.acKlzExecute(readingFile);

    m_host.AddOtoLog(QStringLiteral("[TABLO-DB] SLL=%1 VTKaydet=%2 SayId=%3 Grup=%4")
                         .arg(lines.size())
                         .arg(ctx.VTKaydet ? QStringLiteral("True") : QStringLiteral("False"))
                         .arg(ctx.SayId)
                         .arg(ctx.Grup));
    if (ctx.VTKaydet)
        m_writers.pDBWriteTabloData(ctx, lines, brand);
}
