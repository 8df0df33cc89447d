// The service-table branch of the readout parser: a copy of the operator's
// service template of the interface language, one row per readout line.
#include "readings/reading_files.h"
#include "readings/reading_sheet_save.h"
#include "readings/readout_cleaning.h"
#include "readings/readout_parser.h"
#include "readings/service_rows.h"
#include "sheet/template_lookup.h"
#include "sheet/xls_template.h"

namespace {

QString serviceTemplateName(int lang)
{
    switch (lang) {
    case 1: return QStringLiteral("Servise.xls");
    case 2: return QStringLiteral("Servisd.xls");
    default: return QStringLiteral("Servis.xls");
    }
}

// A date alone goes in as midnight with an extra true, which sets it apart from a date-time that
// falls on midnight. Empty cells write nothing, so the template shows through.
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

} // namespace

// The sheet is built and saved within the call and no exception is caught here: what a row, the
// folder or the save throws reaches the caller.
void ReadoutParser::parseServiceReadout(const QString &raw, TSayacKontekst &ctx)
{
    XlsTemplate sheet(productTemplatePath(serviceTemplateName(m_lang)));
    // A readout without lines leaves no folder and no file, though the template has been opened by
    // then.
    if (splitReadoutLines(raw).isEmpty())
        return;
    const QString brand = readoutBrand(raw);
    const QStringList lines = cleanReadoutLines(raw);

    writeRow(sheet, 0, serviceSheetHeader(m_lang));
    writeRow(sheet, 1, serviceMultiplierRow(ctx.Carpan, m_lang));
    // The header and the multiplier take rows 0 and 1, so a readout of 3 lines fills rows 2 to 4.
    for (int i = 0; i < lines.size(); ++i)
        writeRow(sheet, i + 2, buildServiceRow(lines.at(i), brand, m_lang, m_userTime.longTime));

    const QString folder = readingKindFolder(ctx.SaySer, ctx.SayDes, QStringLiteral("5-"), ctx.Grup);
    QString readingFile = folder + u'/' + readingFileName(newStamp(), ctx.SaySer, ctx.Grup);
    // The stamp goes in as a function, so the save can ask for a new one; the path it gives back
    // replaces the composed name.
    if (ctx.ExcelKaydet) {
        // A failed retry is passed over: the service table is not stored elsewhere.
        readingFile = saveReadingFiles({[&sheet](const QString &path) { sheet.saveAs(path); },
                                        [this] { return newStamp(); }, folder, ctx.SaySer, ctx.Grup})
                          .readingFile;
    }
    if (ctx.ExcelGoster)
        open(readingFile);
}
