/*
 * Turns one cleaned readout line into the six typed cells of a service sheet row, and supplies the
 * two rows that stand above the data. The line is split, its code is classed by history mark, long
 * form and unit, and the first layout that fits is returned, so the order of the tests decides the
 * result. Small helpers make the cells; the strict date and time helpers throw on a value they
 * can't read, which leaves the line without a row.
 */
#include "readings/service_rows.h"

#include "readings/parse_records.h"
#include "readings/readout_error.h"
#include "readings/readout_format.h"
#include "util/code_names.h"
#include "util/iec_value_helpers.h"
#include "util/lang_res.h"
#include "util/meter_decoders.h"
#include "util/text_helpers.h"


namespace {

// Words put after a code's name: current2 for current values, history1 for history values of short
// codes, history2 for those of long codes.
struct ServiceWords
{
    const char16_t *current2;
    const char16_t *history1;
    const char16_t *history2;
};

const ServiceWords &serviceWords(int lang)
{
    static const std::array<ServiceWords, 3> words = {{
        {u" Güncel  ", u" Geçmiş  ", u" Geçmiş "},
        {u" Actual  ", u" Pre-value  ", u" Pre-value  "},
        {u" Aktuel ", u" Vorwert ", u" Vorwert "},
    }};
    // A language outside 0 to 2 takes the first entry instead of reading past the array.
    return words[static_cast<size_t>(lang >= 0 && lang <= 2 ? lang : 0)];
}

// Tests for a first group from 1 to 10 followed by the kind: with kind 6, "1.6.0" and "10.6.0"
// fit, "0.6.0" does not. Only the start of the second group is compared, so "1.60" fits as well.
bool hasPrefix(const QString &code, QChar kind)
{
    for (int register_ = 1; register_ <= 10; ++register_) {
        if (code.startsWith(QString::number(register_) + u'.' + kind))
            return true;
    }
    return false;
}

// An empty text becomes an empty cell, so the template's cell is left alone rather than
// overwritten with nothing.
ServiceCell text(const QString &value)
{
    return value.isEmpty() ? ServiceCell() : ServiceCell(value);
}

ServiceCell number(const QString &value)
{
    return readReadoutNumber(value);
}

[[noreturn]] void notReadable(const QString &value, const QString &what)
{
    throw ReadoutError(QStringLiteral("\"%1\" geçerli bir %2 değil").arg(value, what));
}

QDateTime strictDateTime(const QString &value)
{
    QDateTime when;
    if (!ReadoutFormat::parser().tryReadDateTime(NormalizeIecDateTime(value, QStringLiteral("DT")), when))
        notReadable(value, QStringLiteral("tarih-saat"));
    return when;
}

QDate strictDate(const QString &value)
{
    QDate date;
    if (!ReadoutFormat::parser().tryReadDate(NormalizeIecDateTime(value, QStringLiteral("0.9.2")), date))
        notReadable(value, QStringLiteral("tarih"));
    return date;
}

// Gives text because a ServiceCell has no kind for a time without a date.
QString strictTimeText(const QString &value, const QString &longTimeFormat)
{
    QTime time;
    if (!ReadoutFormat::parser().tryReadTime(NormalizeIecDateTime(value, QStringLiteral("0.9.1")), time))
        notReadable(value, QStringLiteral("saat"));
    return time.toString(longTimeFormat);
}

} // namespace

ServiceRow serviceSheetHeader(int lang)
{
    return {text(asciiUpper(langResText(390, lang))), text(langResText(417, lang)),
            text(langResText(393, lang)), text(langResText(394, lang)),
            text(langResText(418, lang)), text(langResText(30, lang))};
}

ServiceRow serviceMultiplierRow(double carpan, int lang)
{
    return {text(langResText(185, lang)), {}, carpan, {}, {}, {}};
}

ServiceRow buildServiceRow(const QString &line, const QString &brand, int lang, const QString &longTimeFormat)
{
    const SPars p = splitSPars(line);
    const ServiceWords &words = serviceWords(lang);
    auto name = [&](const QString &code) { return GetKodAd(brand, code, lang); };
    const bool history = HasEitherCharFrom(p.A, u'*', u'&', 1);
    const bool longCode = HasEitherCharFrom(p.A, u'-', u':', 1);
    const bool withUnit = !p.B1.isEmpty();
    const bool maximum = hasPrefix(p.A1c, u'6');

    // Every path in this block returns, so a line that gets past it has a history mark or a unit.
    if (!history && !withUnit) {
        if (p.A == u"0.9.1")
            return {text(p.A), {}, strictTimeText(p.B, longTimeFormat), text(p.C), text(p.D), text(name(p.A))};
        if (p.A == u"0.9.2")
            return {text(p.A), {}, strictDate(p.B), text(p.C), text(p.D), text(name(p.A))};
        if (p.A == u"C.2.1")
            return {text(p.A), {}, strictDateTime(p.B), text(p.C), text(p.D), text(name(p.A))};
        if (p.A == u"C.86.1")
            return {text(p.A), {}, text(p.B), text(p.C), text(p.D),
                    text(name(p.A) + u' ' + DecodeVoltageQuality(HexToInt(p.B), lang))};
        if (p.A == u"C.86.0")
            return {text(p.A), {}, text(p.B), text(p.C), text(p.D),
                    text(name(p.A) + u' ' + DecodeMeterStatus(p.B, lang))};
        // The value comes from C here, not B: "12.5*kW" in C gives "12.5" as the value and "kW" as
        // the unit, both as text, and B2 fills the record date.
        if (hasPrefix(p.A1c, u'4'))
            return {text(p.A1c), {}, text(TextBeforeChar(p.C, QStringLiteral("*"))),
                    text(TextAfterChar(p.C, QStringLiteral("*"))), text(p.B2),
                    text(name(p.A1c) + QString::fromUtf16(words.current2))};
        return {text(p.A), {}, text(p.B), text(p.C), text(p.D), text(name(p.A) + u' ')};
    }
    if (history && !longCode) {
        if (p.A1 == u"0.1.2")
            return {text(p.A1), text(p.A2), strictDateTime(p.B), text(p.C), text(p.D),
                    text(name(p.A1) + QString::fromUtf16(words.history1))};
        return {text(p.A1), text(p.A2), number(p.B1), text(p.B2), text(p.C),
                text(name(p.A1) + QString::fromUtf16(words.history1))};
    }
    // Covers long codes with history and those with only a unit. For a maximum, C must read as a
    // date-time or the row throws; for other codes it is passed on as text.
    if (longCode) {
        const ServiceCell historyId = history ? text(p.A2) : ServiceCell();
        if (maximum)
            return {text(p.A1c), historyId, number(p.B1), text(p.B2), strictDateTime(p.C), text(name(p.A1c))};
        const QString word = QString::fromUtf16(history ? words.history2 : words.current2);
        return {text(p.A1c), historyId, number(p.B1), text(p.B2), text(p.C), text(name(p.A1c) + word)};
    }
    // What is left is a short code with a unit and no history mark.
    return {text(p.A), {}, number(p.B1), text(p.B2), text(p.C), text(name(p.A))};
}
