/*
 * Supplies the column lists the inspection page's grids start with, each column having a field, a
 * caption, a width and a visible flag. Captions come either from the language resource by number
 * or as fixed text, and are looked up when a list is built. The channel fields double as the keys
 * under which a meter's own captions are later found.
 */
#include "readings/views/inspection_columns.h"

#include "util/lang_res.h"

namespace {

ViewColumn column(const char *field, quint16 textId, int width)
{
    return {QString::fromLatin1(field), GetLangResText(textId), width, true};
}

// For captions that do not come from the language resource; they read the same in each interface
// language.
ViewColumn fixed(const char *field, const QString &caption, int width)
{
    return {QString::fromLatin1(field), caption, width, true};
}

} // namespace

QList<ViewColumn> meterListColumns()
{
    return {column("MeterCode", 29, 130), column("SerialNumber", 28, 80),  column("AboneNo", 427, 70),
            column("FirmaAdi", 428, 120), column("KontakKisi", 429, 90), column("CepTel", 430, 95),
            column("Eposta", 431, 110)};
}

QList<ViewColumn> indexColumns()
{
    return {column("ObisCode", 390, 100),      fixed("HistoriID", QStringLiteral("Dönem"), 50),
            column("ObisGrup", 392, 60),       column("MeterDateTime", 174, 130),
            column("Val1", 393, 100),          column("Exponent", 395, 60),
            column("Description", 30, 200)};
}

QList<ViewColumn> screenLogColumns()
{
    return {column("LastReadDateTime", 205, 140), column("ObisCode", 390, 110), column("Val1", 393, 120),
            column("Unit", 394, 60)};
}

// The channel captions are just the field names here; they stand until a fill brings the captions
// of the shown meter.
QList<ViewColumn> osfColumns()
{
    return {column("MeterDateTime", 174, 130), fixed("c1", QStringLiteral("c1"), 100),
            fixed("c1x", QStringLiteral("c1x"), 110), fixed("c2", QStringLiteral("c2"), 100),
            fixed("c2x", QStringLiteral("c2x"), 110)};
}

// True gives c1x to c16x, false c1 to c16, the same names the profile query gives its two row
// sets. All 16 start visible; channels not in use are hidden once the captions are applied.
QList<ViewColumn> profileColumns(bool multiplied)
{
    QList<ViewColumn> columns{column("MeterDateTime", 174, 130)};
    for (int channel = 1; channel <= 16; ++channel) {
        const QString field = multiplied ? QStringLiteral("c%1x").arg(channel) : QStringLiteral("c%1").arg(channel);
        columns.append({field, field, 80, true});
    }
    return columns;
}

QList<ViewColumn> eventColumns()
{
    return {fixed("Id", QStringLiteral("ID"), 50), column("EventType", 396, 80), column("EventDateTime", 397, 130),
            column("EventCode", 398, 100), column("Description", 30, 250)};
}

QList<ViewColumn> notificationColumns()
{
    return {fixed("SystemAt", QStringLiteral("Tarih / Saat"), 150),
            fixed("Source", QStringLiteral("Sayaç / Bağlantı"), 310),
            fixed("Message", QStringLiteral("Bildirim Nedeni"), 650)};
}
