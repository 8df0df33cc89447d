/*
 * Cuts a raw readout down to what a parser needs: the brand from the identification line and the
 * data lines from the framed text. Data lines go from readoutData through readoutDataBlock, which
 * cuts at the first "!", to cleanReadoutLines. Both line splitters use forEachReadoutLine, so they
 * break lines alike.
 */
#include "readings/readout_cleaning.h"

namespace {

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
    // The first character is skipped unchecked and the next three are taken, so "/ABC5" gives
    // "ABC"; the size test above keeps this slice in range.
    const QStringView brand = first.sliced(1, 3);
    for (const QChar c : brand) {
        if (!isBrandCharacter(c))
            return {};
    }
    return brand.toString();
}

ReadoutData readoutDataBlock(const QString &raw)
{
    ReadoutData data = readoutData(raw);
    const qsizetype bang = data.text.indexOf(u'!');
    data.text = bang < 0 ? QStringView() : data.text.first(bang);
    return data;
}

QStringList cleanReadoutLines(const QString &raw)
{
    QStringList lines;
    // The temporary block lives until this call ends, so each view is still valid while toString
    // copies it.
    forEachReadoutLine(readoutDataBlock(raw).text, [&lines](QStringView line) { lines << line.toString(); });
    return lines;
}
