// The load-profile and event-log branch of the readout parser.
#include "readings/event_rows.h"
#include "readings/nothing_stored_report.h"
#include "readings/parse_records.h"
#include "readings/profile_cleaning.h"
#include "readings/profile_header.h"
#include "readings/read_notifications.h"
#include "readings/reading_files.h"
#include "readings/reading_sheet_save.h"
#include "readings/readout_cleaning.h"
#include "readings/readout_error.h"
#include "readings/readout_format.h"
#include "readings/repeated_hour.h"
#include "comm/sayac_nokta.h"
#include "readings/readout_branches.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "sheet/xls_workbook.h"
#include "platform/delphi_conversions.h"
#include "util/code_names.h"
#include "util/iec_value_helpers.h"
#include "util/meter_decoders.h"
#include "util/text_helpers.h"
#include "util/lang_res.h"

namespace {

QString statusHeading(int lang)
{
    switch (lang) {
    case 1: return QStringLiteral("Event");
    case 2: return QStringLiteral("Ereignisse");
    default: return QStringLiteral("Durum");
    }
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// A sheet of the legacy format has 256 columns: the time, at most 254
// channels and the status. A garbled header announcing millions of channels
// thus costs no more than a sheet can show; the writer takes its own limit.
constexpr int kMaxSheetChannels = 254;

int sheetChannels(const ProfileHeader &header)
{
    return qBound(0, header.kanalCount, kMaxSheetChannels);
}

// Walks the cleaned lines into the sheet, logging what it skips.
class ProfileSheetFill
{
public:
    ProfileSheetFill(XlsSheet &sheet, const QString &komut, const ProfileHeader &header, int lang,
                     const SheetTimeFormat &timeText, const QDateTime &readTime,
                     const std::function<void(const QString &)> &log)
        : m_sheet(sheet), m_komut(komut), m_header(header), m_lang(lang), m_timeText(timeText),
          m_readTime(readTime.date(), QTime(readTime.time().hour(), readTime.time().minute(), readTime.time().second())),
          m_log(log)
    {
    }

    void line(QStringView text)
    {
        if (text.startsWith(u'P'))
            recordLine(text.toString());
        else if (text.startsWith(u'('))
            periodLine(text);
    }

private:
    void recordLine(const QString &text)
    {
        ++m_m;
        if (isLoadProfileKomut(m_komut))
            blockHeader(splitXPars(text));
        else if (isEventLogKomut(m_komut))
            eventRecord(splitXPars(text));
    }

    void blockHeader(const XPars &fields)
    {
        m_repeated.blockHeader(fields.AA);
        QDateTime start;
        if (!ReadoutFormat::parser().tryReadDateTime(NormalizeIecDateTime(fields.AA, QStringLiteral("DT")), start)) {
            const QString why = m_lang == 1   ? QStringLiteral("is not a valid date and time")
                                : m_lang == 2 ? QStringLiteral("ist kein gültiges Datum mit Uhrzeit")
                                              : QStringLiteral("geçerli bir tarih değil");
            m_log(QStringLiteral("HATA [PROFIL tarih]: ") + quoted(fields.AA) + QStringLiteral(" değiştirilemedi ") + why);
            return;
        }
        const QDateTime t = start.addSecs(-60LL * m_header.periodMin);
        m_sheet.setDateTime(m_m, 0, t);
        m_h = t;
        m_sheet.setText(m_m, sheetChannels(m_header) + 1, DecodeProfileStatus(HexToInt(fields.BB), m_lang));
    }

    void eventRecord(const XPars &fields)
    {
        const auto count = strictStrToInt(fields.DD);
        if (!count) {
            const QString tag = m_komut == u"P.211" ? QStringLiteral("P.211") : m_komut;
            m_log(QStringLiteral("HATA [%1]: olay alan sayısı sayı değil: %2").arg(tag, quoted(fields.DD)));
            return;
        }
        // A record whose time does not read shows the time of reading, as
        // the event writer stores it; one whose end time does not read is
        // skipped. The rest of the log still reaches the sheet.
        try {
            const QString description = eventDescription(m_komut, fields, *count, m_lang);
            QDateTime when;
            try {
                when = eventTime(fields);
            } catch (const ReadoutError &error) {
                m_log(QStringLiteral("HATA [%1 tarih]: olay zamanı okunamadı, okuma zamanı yazıldı - %2")
                          .arg(m_komut, error.message()));
                when = m_readTime;
            }
            m_sheet.setText(m_m, 0, m_timeText.text(when));
            m_sheet.setText(m_m, 1, description);
        } catch (const ReadoutError &error) {
            m_log(QStringLiteral("HATA [%1 tarih]: olay kaydı atlandı - %2").arg(m_komut, error.message()));
        }
    }

    void periodLine(QStringView text)
    {
        // The running time is the meter's wall clock: plain minutes, so the
        // rows step alike on either side of a summer-time change here.
        const int row = m_l + 1;
        const QDateTime next = RoundUpToInterval(m_h, m_header.periodMin).addSecs(60LL * m_header.periodMin);
        m_l = row;
        m_h = next;
        m_sheet.setText(row, 0, m_timeText.text(m_repeated.periodTime(next)));
        if (periodLineCut(text)) {
            // Its values cannot be told from a value cut short: none is read.
            const QString why = m_lang == 1   ? QStringLiteral("the line ends inside a bracket")
                                : m_lang == 2 ? QStringLiteral("die Zeile endet in einer Klammer")
                                              : QStringLiteral("satır bir parantezin içinde bitiyor");
            m_log(QStringLiteral("HATA [PROFIL değer]: ") + quoted(text.toString()) + QStringLiteral(" işlenemedi - ")
                  + why);
            return;
        }
        const int channels = sheetChannels(m_header);
        bracketFieldViews(text, channels, m_values);
        for (int i = 1; i <= channels; ++i)
            m_sheet.setNumber(row, i, readReadoutNumber(m_values[i - 1]));
        m_m = m_l;
    }

    XlsSheet &m_sheet;
    const QString m_komut;
    const ProfileHeader m_header;
    const int m_lang;
    const SheetTimeFormat &m_timeText;
    const QDateTime m_readTime;
    const std::function<void(const QString &)> &m_log;
    RepeatedHourMark m_repeated;
    FieldViews m_values; // the fields of the period line being read
    int m_m = 0;
    int m_l = 0;
    QDateTime m_h{zeroDay(), QTime(0, 0), Qt::UTC};
};

void writeHeaderRow(XlsSheet &sheet, const QString &komut, const QString &firstLine, const ProfileHeader &header,
                    const QString &brand, int lang)
{
    if (!isLoadProfileKomut(komut)) {
        sheet.setText(0, 1, statusHeading(lang));
        return;
    }
    const int channels = sheetChannels(header);
    for (int i = 1; i <= channels; ++i) {
        const QString code = TextBetweenNth(firstLine, u'(', u')', 2 * i + 3);
        const QString unit = TextBetweenNth(firstLine, u'(', u')', 2 * i + 4);
        sheet.setText(0, i, code + u' ' + unit + u'/' + GetKodAd(brand, code, lang));
    }
    sheet.setText(0, channels + 1, statusHeading(lang));
}

} // namespace

ProfileReadoutBranch::ProfileReadoutBranch(ReadingsHost &host, ReadingWriters &writers)
    : m_host(host), m_writers(writers)
{
}

// Builds and saves the sheet; every line to log is collected for the window
// thread. Returns the reading file to open (empty when none was named).
QString ProfileReadoutBranch::writeSheet(const ProfileLines &lines, const QString &headerLine,
                                         const ProfileHeader &header, const QString &brand, int lang,
                                         const TSayacKontekst &ctx, const SheetTimeFormat &userTime,
                                         const std::function<QDateTime()> &clock, QStringList &logLines)
{
    const std::function<void(const QString &)> log = [&logLines](const QString &text) { logLines << text; };
    const auto stamp = [&clock] { return readingStamp(clock ? clock() : QDateTime::currentDateTime()); };
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("Sheet1"));
    writeHeaderRow(sheet, ctx.Komut, headerLine, header, brand, lang);
    ProfileSheetFill fill(sheet, ctx.Komut, header, lang, userTime,
                          clock ? clock() : QDateTime::currentDateTime(), log);
    for (const QStringView line : lines)
        fill.line(line);

    const QString folder = meterDataFolder(ctx.SaySer, ctx.SayDes) + u'/' + safeFileName(ctx.Grup);
    const QString k = komutFileText(ctx.Komut);
    // The kind folder is there whatever the flags say, as for every reading.
    makeReadingFolder(folder);
    QString readingFile = folder + u'/' + readingFileName(stamp(), ctx.SaySer, k);
    if (ctx.ExcelKaydet) {
        const ReadingSaveResult saved = saveReadingFiles(
            {[&book](const QString &path) { book.save(path); }, stamp, folder, ctx.SaySer, k});
        readingFile = saved.readingFile;
        if (!saved.secondError.isEmpty())
            log(QStringLiteral("HATA [Veri parse %1/%2]: SheetError: %3").arg(ctx.Grup, ctx.Komut, saved.secondError));
    }
    return readingFile;
}

void ProfileReadoutBranch::saveSheet(const std::shared_ptr<const ProfileReadout> &readout, const QString &grup,
                                     const TSayacKontekst &ctx, const std::function<void()> &parsed) const
{
    ReadingsHost *host = &m_host;
    auto work = [host, readout, grup, ctx, lang = GetLangResDil(), userTime = m_userTime, clock = m_now,
                 parsed]() -> WriterChain::Completion {
        QStringList logLines;
        QString readingFile;
        bool made = false;
        try {
            const ProfileReadout::Parts &parts = readout->parts();
            if (parts.lines.isEmpty()) {
                logLines << readoutParseErrorLine(grup, ctx.Komut, ReadoutError(QStringLiteral("okumada veri satırı yok")));
            } else if (parts.errorReply) {
                logLines << QStringLiteral(
                    "HATA [PROFIL]: Sayaç, istenen tarih aralığı için geçerli profil verisi döndürmedi.");
            } else {
                const QString headerLine = parts.lines.at(qMax<qsizetype>(parts.headerLine, 0)).toString();
                readingFile = writeSheet(parts.lines, headerLine, parts.header, parts.brand, lang, ctx, userTime,
                                         clock, logLines);
                made = true;
            }
        } catch (const std::exception &error) {
            logLines << readoutParseErrorLine(ctx.Grup, ctx.Komut, error);
        }
        const std::function<void()> onParsed = made ? parsed : std::function<void()>();
        return [host, logLines, readingFile, show = ctx.ExcelGoster, onParsed] {
            for (const QString &line : logLines)
                host->AddOtoLog(line);
            if (show && !readingFile.isEmpty())
                host->acKlzExecute(readingFile);
            if (onParsed)
                onParsed();
        };
    };
    m_writers.submitFileWork(QStringLiteral("%1 %2 sheet, meter %3").arg(ctx.Grup, ctx.Komut).arg(ctx.SayId),
                             std::move(work));
}

// The readout is cleaned once, off the window thread, by whichever of the
// file thread and the writer thread needs it first; what a cleaned readout
// ends in (no line left, the meter's "ERROR" reply) is logged when the file
// thread reports back, and the writer then stores nothing.
void ProfileReadoutBranch::operator()(const QString &raw, TSayacKontekst &ctx,
                                      const std::function<void()> &parsed) const
{
    if (raw.isEmpty())
        throw ReadoutError(QStringLiteral("boş okuma"));
    const auto readout = std::make_shared<const ProfileReadout>(raw);

    // The readings reach the writers whatever becomes of the sheet (a name
    // file that cannot be read, a list file open in another program, a full
    // disk, the row limit); a sheet failure is logged when the file thread
    // reports back.
    const TSayacKontekst reading = ctx;
    ctx.Grup = profileKindName(ctx.Grup, ctx.Komut);
    saveSheet(readout, reading.Grup, ctx, parsed);

    if (isEventLogKomut(ctx.Komut))
        m_writers.pDBWriteEventReadout(
            ctx.SayId, ctx.Komut, readout, m_now ? m_now() : QDateTime(),
            nothingStoredReport(m_host, m_writers, reading, QStringLiteral("OLAY-DB"), m_now));
    else if (ctx.VTKaydet && isLoadProfileKomut(ctx.Komut))
        m_writers.pDBWriteProfilReadout(
            ctx.SayId, ctx.Komut, readout, ctx.TrhKomut,
            nothingStoredReport(m_host, m_writers, reading, QStringLiteral("PROFIL-DB"), m_now));
}
