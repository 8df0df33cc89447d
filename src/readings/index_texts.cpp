/*
 * Supplies the fixed words, channel labels and column headers of the index sheet in three
 * languages. Every lookup passes the language through languageIndex, so an unknown number falls
 * back to entry 0 instead of reading past a table.
 */
#include "readings/index_texts.h"

#include "util/lang_res.h"
#include "util/text_helpers.h"

#include <array>

namespace {

int languageIndex(int lang)
{
    return lang >= 0 && lang <= 2 ? lang : 0;
}

} // namespace

const IndexWords &indexWords(int lang)
{
    // The blanks are part of the words, since the row builder joins most of them without adding
    // its own. The table is built once, so the returned reference stays valid.
    static const std::array<IndexWords, 3> words = {{
        {QStringLiteral(" Elektrik"), QStringLiteral(" Güncel "), QStringLiteral(" Güncel  "),
         QStringLiteral(" Geçmiş  ")},
        {QStringLiteral(" Electric"), QStringLiteral(" Actual "), QStringLiteral(" Actual  "),
         QStringLiteral(" Pre-value  ")},
        {QStringLiteral(" Elektrisch"), QStringLiteral(" Aktuell "), QStringLiteral(" Aktuel  "),
         QStringLiteral(" Vorwert ")},
    }};
    return words[static_cast<size_t>(languageIndex(lang))];
}

QString channelLabel(const QString &channel, int lang)
{
    // Self, total, secondary, external meter.
    static const std::array<std::array<const char16_t *, 4>, 3> labels = {{
        {u" Kendisi ", u" Toplam ", u" Sekonder ", u" Harici Sayaç "},
        {u" Self ", u" Total ", u" Secondary ", u" External Meter "},
        {u" Selbst ", u" Total ", u" Sekunden ", u" ExternZahler "},
    }};
    const auto &row = labels[static_cast<size_t>(languageIndex(lang))];
    if (channel == QLatin1String("1"))
        return QString::fromUtf16(row[0]);
    if (channel == QLatin1String("14") || channel == QLatin1String("15"))
        return QString::fromUtf16(row[1]);
    if (channel == QLatin1String("50"))
        return QString::fromUtf16(row[2]);
    // Also reached by an empty channel.
    return QString::fromUtf16(row[3]);
}

QStringList indexHeaderTexts(int lang)
{
    // Code, display code, history id, value, unit, record date, type.
    static const std::array<quint16, 7> ids = {390, 416, 417, 393, 394, 418, 30};
    QStringList texts;
    for (const quint16 id : ids)
        texts << langResText(id, languageIndex(lang));
    // Only the first header, that of the code column, is put in upper case.
    texts[0] = asciiUpper(texts[0]);
    return texts;
}
