#include "readings/readout_cleaning.h"

namespace {

constexpr QChar kStx(0x02);
constexpr QChar kSub(0x1A);

bool isBrandCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QStringList splitReadoutLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}

QString readoutBrand(const QString &raw)
{
    const QStringList lines = splitReadoutLines(raw);
    if (lines.isEmpty())
        return {};
    const QString brand = lines.first().mid(1, 3);
    if (brand.size() != 3)
        return {};
    for (const QChar c : brand) {
        if (!isBrandCharacter(c))
            return {};
    }
    return brand;
}

QStringList cleanReadoutLines(const QString &raw)
{
    // In one pass what joining the lines, trimming, dropping the first line
    // and cutting between STX and "!" gives: line ends do not change where
    // those marks lie.
    QString text = trimControls(raw);
    text.replace(kSub, kStx);
    qsizetype firstBreak = 0;
    while (firstBreak < text.size() && text.at(firstBreak) != u'\r' && text.at(firstBreak) != u'\n')
        ++firstBreak;
    if (firstBreak == text.size())
        return {};
    qsizetype rest = firstBreak + 1;
    if (text.at(firstBreak) == u'\r' && rest < text.size() && text.at(rest) == u'\n')
        ++rest;
    const qsizetype stx = text.indexOf(kStx, rest);
    const qsizetype bang = text.indexOf(u'!', rest);
    if (stx < 0 || bang <= stx)
        return {};
    return splitReadoutLines(text.mid(stx + 1, bang - stx - 1));
}
