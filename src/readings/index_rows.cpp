/*
 * Turns one split readout line into the seven cells of an index sheet row. The line's shape picks
 * the layout: whether its code carries a history mark, whether it is a long code, and whether its
 * value came with a unit. Lines with neither history nor unit are settled first, by their exact
 * code, then short history lines, then long codes, and last the short current codes with a unit.
 * Each branch returns, so a later one relies on what the earlier ones have taken.
 */
#include "readings/index_rows.h"

#include "readings/index_texts.h"
#include "readings/parse_records.h"
#include "readings/readout_format.h"
#include "readings/sheet_time_text.h"

#include "util/code_names.h"
#include "util/meter_decoders.h"
#include "util/text_helpers.h"

#include <QStringList>

namespace {

bool startsWithAny(const QString &code, const char *const *prefixes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (code.startsWith(QLatin1String(prefixes[i])))
            return true;
    }
    return false;
}

// Registers of the current demand period.
bool hasDemandPrefix(const QString &a1c)
{
    // The "10.4" entry is needed because "1.4" does not match "10.4.0". The count passed below
    // must equal the number of entries.
    static const char *const prefixes[] = {"1.4", "2.4", "3.4", "4.4", "5.4",
                                           "6.4", "7.4", "8.4", "9.4", "10.4"};
    return startsWithAny(a1c, prefixes, 10);
}

// Registers of maximum demand.
bool hasMaximumPrefix(const QString &a1c)
{
    static const char *const prefixes[] = {"1.6", "2.6", "3.6", "4.6", "5.6",
                                           "6.6", "7.6", "8.6", "9.6", "10.6"};
    return startsWithAny(a1c, prefixes, 10);
}

SheetValue text(const QString &value)
{
    // An empty text becomes an empty cell rather than a cell holding "", and writeSheetRow then
    // leaves that cell untouched.
    return value.isEmpty() ? SheetValue() : SheetValue(value);
}

SheetValue number(const QString &value)
{
    // The decimals travel with the value because a double loses trailing zeros: three decimals are
    // later shown with the format "0.000".
    return SheetNumber{readReadoutNumber(value), readoutDecimals(value)};
}

// A date that does not read keeps its raw text, so the sheet still shows what the meter sent.
SheetValue dateOrText(const QString &value)
{
    QDateTime when;
    if (TryParseReadingDate(value, QStringLiteral("DT"), when))
        return when;
    return text(value);
}

} // namespace

IndexSheetRow indexSheetHeader(int lang)
{
    IndexSheetRow row;
    const QStringList headers = indexHeaderTexts(lang);
    // Bounded by both sizes: a shorter header list leaves the remaining cells empty.
    for (int i = 0; i < 7 && i < headers.size(); ++i)
        row[static_cast<size_t>(i)] = text(headers.at(i));
    return row;
}

IndexSheetRow buildIndexRow(const QString &line, const QString &brand, int lang, const QString &longTime)
{
    return buildIndexRow(splitSPars(line), brand, lang, longTime);
}

IndexSheetRow buildIndexRow(const SPars &p, const QString &brand, int lang, const QString &longTime)
{
    const IndexWords &words = indexWords(lang);
    auto name = [&](const QString &code) { return GetKodAd(brand, code, lang); };

    const bool history = HasEitherCharFrom(p.A, u'*', u'&', 1);
    const bool longCode = HasEitherCharFrom(p.A, u'-', u':', 1);
    const bool withUnit = !p.B1.isEmpty();

    // This block returns on every path, so long codes without a unit end here too and never reach
    // the long-code branch below.
    if (!history && !withUnit) {
        if (p.A == QLatin1String("0.9.1")) {
            QDateTime when;
            const SheetValue value = TryParseReadingDate(p.B, p.A, when)
                                         ? SheetValue(when.time().toString(withColonTimeSeparators(longTime)))
                                         : text(p.B);
            return {text(p.A), text(p.A), {}, value, text(p.C), text(p.D), text(name(p.A))};
        }
        if (p.A == QLatin1String("0.9.2")) {
            QDateTime when;
            const SheetValue value = TryParseReadingDate(p.B, p.A, when) ? SheetValue(when) : text(p.B);
            return {text(p.A), text(p.A), {}, value, text(p.C), text(p.D), text(name(p.A))};
        }
        if (p.A == QLatin1String("C.2.1"))
            return {text(p.A), text(p.A), {}, dateOrText(p.B), text(p.C), text(p.D), text(name(p.A))};
        if (p.A == QLatin1String("C.86.1")) {
            // The value cell keeps the code as read, while its decoded meaning is appended to the
            // name in the type cell.
            const QString type = name(p.A) + u' ' + DecodeVoltageQuality(HexToInt(p.B), lang);
            return {text(p.A), text(p.A), {}, text(p.B), text(p.C), text(p.D), text(type)};
        }
        if (p.A == QLatin1String("C.86.0")) {
            const QString type = name(p.A) + u' ' + DecodeMeterStatus(p.B, lang);
            return {text(p.A), text(p.A), {}, text(p.B), text(p.C), text(p.D), text(type)};
        }
        // Here the value and unit are taken from C, split at "*": "12.3*kW" gives the text "12.3"
        // and the unit "kW". The value stays text, unlike the numbers of the branches below.
        if (hasDemandPrefix(p.A1c)) {
            const QString type =
                name(p.A1c) + words.electric + u' ' + channelLabel(p.A1b, lang) + words.current1;
            return {text(p.A),
                    text(p.A1c),
                    {},
                    text(TextBeforeChar(p.C, QStringLiteral("*"))),
                    text(TextAfterChar(p.C, QStringLiteral("*"))),
                    text(p.B2),
                    text(type)};
        }
        return {text(p.A), text(p.A), {}, text(p.B), text(p.C), text(p.D), text(name(p.A) + u' ')};
    }

    // Long history codes are left to the next branch, which also has to tell maximum registers
    // apart.
    if (history && !longCode) {
        if (p.A1 == QLatin1String("0.1.2"))
            return {text(p.A), text(p.A1), text(p.A2), dateOrText(p.B), text(p.C), text(p.D),
                    text(name(p.A1) + words.history1)};
        return {text(p.A), text(p.A1), text(p.A2), number(p.B1), text(p.B2), text(p.C),
                text(name(p.A1) + words.history1)};
    }
    // Takes current and history lines alike. For a maximum register C is read as a date, for other
    // registers it is kept as text.
    if (longCode) {
        const bool maximum = hasMaximumPrefix(p.A1c);
        const SheetValue historyId = history ? text(p.A2) : SheetValue();
        QString type = name(p.A1c);
        // The words carry their own blanks. In English a current line of channel "1" gets "
        // Electric", a blank, " Self " and, unless it is a maximum, " Actual  ". A history line
        // gets no channel label, and " Electric" only for a maximum.
        if (history)
            type += maximum ? words.electric + words.history1 : words.history1;
        else
            type += words.electric + u' ' + channelLabel(p.A1b, lang) + (maximum ? QString() : words.current2);
        return {text(p.A), text(p.A1c), historyId, number(p.B1), text(p.B2),
                maximum ? dateOrText(p.C) : text(p.C), text(type)};
    }
    // What remains is a short current code with a unit.
    return {text(p.A), text(p.A), {}, number(p.B1), text(p.B2), text(p.C), text(name(p.A))};
}
