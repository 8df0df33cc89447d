/*
 * Turns a meter's stored period rows into monthly sheets of hourly energy. The request's range
 * becomes two time texts that bound one query, whose hourly sums are held in memory and then
 * spread over a fresh copy of the language's template for each month. Hours are keyed by their
 * start while the stored rows carry period ends, so both the sums and the month list step back one
 * hour.
 */
#include "readings/osf_export.h"

#include "db/database.h"
#include "readings/osf_readout.h"
#include "readings/reading_files.h"
#include "readings/reading_sheet_save.h"
#include "readings/readout_format.h"
#include "sheet/template_lookup.h"
#include "sheet/xls_template.h"
#include "util/iec_value_helpers.h"
#include "util/lang_res.h"

#include <utility>
#include <vector>

namespace {

// One hour's energy before the meter's multiplier; the start is wall-clock time held as UTC.
struct HourSum
{
    QDateTime hourStart;
    double veris = 0;
    double cekis = 0;
};

double sumValue(QString text)
{
    return readReadoutNumber(text.replace(u',', u'.'));
}

// A row's time closes its period, so it is rounded up to the hour's end: 00:15 and 01:00 both
// count to 01:00, which becomes the hour starting at 00:00. Both bounds are inclusive. The time
// functions drop milliseconds, so the winter copy of a repeated hour, stored a millisecond later,
// is added to the same hour as the summer copy.
std::vector<HourSum> hourlySums(Database &db, int meterId, const QString &startText, const QString &endText)
{
    Statement query = db.prepare(
        "select datetime(((strftime('%s', MeterDateTime) + 3599) / 3600) * 3600, 'unixepoch') ProfileDateTime, "
        "Round(sum(c2),5) AktifEnerjiVeriş, Round(sum(c1),5) AktifEnerjiÇekiş from OSFData "
        "Where MeterId=:Id AND datetime(MeterDateTime) >= datetime(:sdate) "
        "AND datetime(MeterDateTime) <= datetime(:edate) "
        "group by ProfileDateTime order by ProfileDateTime");
    query.bind(":Id", meterId).bind(":sdate", startText).bind(":edate", endText);
    std::vector<HourSum> sums;
    while (query.step()) {
        // SQLite counts the stored wall-clock texts as UTC; so does this
        // hour arithmetic, free of daylight-saving steps.
        const QDateTime parsed =
            QDateTime::fromString(query.text(0).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!parsed.isValid())
            continue;
        const QDateTime end(parsed.date(), parsed.time(), Qt::UTC);
        sums.push_back({end.addSecs(-3600), sumValue(query.text(1)), sumValue(query.text(2))});
    }
    return sums;
}

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

} // namespace

QString osfTemplateName(int lang)
{
    switch (lang) {
    case 1: return QStringLiteral("OSF0702e.xls");
    case 2: return QStringLiteral("OSF0702d.xls");
    default: return QStringLiteral("OSF0702y.xls");
    }
}

QString osfTemplatePath(int lang)
{
    const QString name = osfTemplateName(lang);
    return productOrShippedTemplatePath(name, QStringLiteral(":/osf-templates/") + name);
}

QList<QDate> osfSheetMonths(const QDateTime &from, const QDateTime &to)
{
    QList<QDate> months;
    if (!from.isValid() || !to.isValid() || to < from)
        return months;
    // The last hour that can hold a period of the range starts one hour
    // before the end of the range rounded up to the hour.
    const QDateTime lastHour = RoundUpToInterval(to, 60).addSecs(-3600);
    // A range inside one hour, such as 10:15 to 10:30, gives a last hour of 10:00, before its
    // start; taking the start then keeps its month in the list.
    QDate last = firstOfMonth((lastHour < from ? from : lastHour).date());
    for (QDate month = firstOfMonth(from.date()); month <= last; month = month.addMonths(1))
        months.append(month);
    return months;
}

// Leaves the preset, clock and log at their defaults; a caller who wants unsaved sheets reported
// must set the log afterwards.
OsfExportRequest osfExportRequestFor(const OsfStoreResult &stored, const TSayacKontekst &ctx,
                                     std::function<void(const QString &)> open)
{
    OsfExportRequest request;
    request.from = stored.firstAt;
    request.to = stored.lastAt;
    request.ctx = ctx;
    request.lang = GetLangResDil();
    request.open = std::move(open);
    return request;
}

QStringList ExportOsfExcel(Database &db, const OsfExportRequest &request)
{
    if (!request.from.isValid() || !request.to.isValid())
        return {};
    const auto now = [&request] { return request.now ? request.now() : QDateTime::currentDateTime(); };
    QString startText;
    QString endText;
    BuildTrhKomut(request.preset, request.from, request.to, startText, endText, now());
    const std::vector<HourSum> sums = hourlySums(db, request.ctx.SayId, startText, endText);
    // Without sums no template is opened, so an empty range leaves no blank sheets behind.
    if (sums.empty())
        return {};

    const TSayacKontekst &ctx = request.ctx;
    const QString folder = meterDataFolder(ctx.SaySer, ctx.SayDes) + u'/' + safeFileName(QStringLiteral("2-") + ctx.Grup);
    QStringList written;
    for (const QDate &month : osfSheetMonths(request.from, request.to)) {
        // A new copy per month keeps one month's numbers out of the next. A month of the range
        // without sums still gets its sheet.
        XlsTemplate sheet(osfTemplatePath(request.lang));
        for (const HourSum &sum : sums) {
            const QDate day = sum.hourStart.date();
            if (day.year() != month.year() || day.month() != month.month())
                continue;
            const int column = day.day() + 1;
            // Day 1 goes to column 2 and day 31 to column 32; hour 0 fills rows 22 and 23, hour 23
            // rows 68 and 69.
            const int row = 22 + 2 * sum.hourStart.time().hour();
            sheet.setNumber(row, column, sum.veris * ctx.Carpan);
            sheet.setNumber(row + 1, column, sum.cekis * ctx.Carpan);
        }
        sheet.setText(8, 3, ctx.SaySer);
        sheet.setText(16, 3, month.toString(QStringLiteral("MM-yyyy")));

        const QString monthStamp = month.toString(QStringLiteral("MMdd"));
        // The stamp is passed as a function, so its clock part is taken when the saving code asks
        // for it; March gives "0301_" plus the time.
        const ReadingSaveResult saved = saveReadingFiles(
            {[&sheet](const QString &path) { sheet.saveAs(path); },
             [&] { return monthStamp + u'_' + now().toString(QStringLiteral("HHmmss")); }, folder, ctx.SaySer,
             ctx.Grup});
        if (saved.saved)
            written.append(saved.readingFile);
        else if (request.log)
            request.log(readingNotSavedLine(saved));
        if (ctx.ExcelGoster && request.open)
            request.open(saved.readingFile);
    }
    return written;
}
