#include "readings/readout_cleaning.h"

namespace {

constexpr QChar kStx(0x02);
constexpr QChar kSub(0x1A);

bool isBrandCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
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
    forEachReadoutLine(text, [&lines](QStringView line) { lines << line.toString(); });
    return lines;
}

qsizetype identificationEnd(QStringView raw)
{
    const qsizetype start = identificationStart(raw);
    if (start < 0)
        return raw.size();
    qsizetype end = start;
    while (end < raw.size() && !isLineBreak(raw[end]))
        ++end;
    return end;
}

QString readoutBrand(const QString &raw)
{
    // The identification line, or the first line of a text without one.
    const qsizetype start = qMax<qsizetype>(identificationStart(raw), 0);
    qsizetype end = start;
    while (end < raw.size() && !isLineBreak(raw.at(end)))
        ++end;
    const QStringView first = QStringView(raw).sliced(start, end - start);
    if (first.size() < 4)
        return {};
    const QStringView brand = first.sliced(1, 3);
    for (const QChar c : brand) {
        if (!isBrandCharacter(c))
            return {};
    }
    return brand.toString();
}

QStringView readoutDataBlock(QStringView raw)
{
    // What joining the lines, trimming, dropping the identification line
    // (or the first line of a text without one) and cutting between STX (or
    // SUB) and "!" gives: line ends do not change where those marks lie, and
    // a blank or control character at the end is never one of them behind a
    // "!". Whatever came before the identification goes with it.
    const qsizetype size = raw.size();
    const QChar *chars = raw.data();
    qsizetype begin = identificationStart(raw);
    if (begin < 0) {
        begin = 0;
        while (begin < size && chars[begin].unicode() <= 0x20)
            ++begin;
    }
    qsizetype firstBreak = begin;
    while (firstBreak < size && !isLineBreak(chars[firstBreak]))
        ++firstBreak;
    if (firstBreak == size)
        return {};
    qsizetype rest = firstBreak + 1;
    if (chars[firstBreak] == u'\r' && rest < size && chars[rest] == u'\n')
        ++rest;
    qsizetype stx = -1;
    for (qsizetype i = rest; i < size; ++i) {
        if (chars[i] == kStx || chars[i] == kSub) {
            stx = i;
            break;
        }
    }
    if (stx < 0)
        return {};
    const qsizetype bang = raw.indexOf(u'!', rest);
    if (bang <= stx)
        return {};
    return raw.sliced(stx + 1, bang - stx - 1);
}

bool readoutBlockHasSub(QStringView block)
{
    return block.contains(kSub);
}

QString readoutBlockWithStx(QStringView block)
{
    QString text = block.toString();
    text.replace(kSub, kStx);
    return text;
}

QStringList cleanReadoutLines(const QString &raw)
{
    const QStringView block = readoutDataBlock(raw);
    if (readoutBlockHasSub(block))
        return splitReadoutLines(readoutBlockWithStx(block));
    QStringList lines;
    forEachReadoutLine(block, [&lines](QStringView line) { lines << line.toString(); });
    return lines;
}
