#include "readings/readout_cleaning.h"

#include "util/text_helpers.h"

namespace {

constexpr QChar kStx(0x02);
constexpr QChar kSub(0x1A);

// Each line followed by CR LF, as the lines were joined before each split.
QString joinLines(const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// Blanks and control characters off both ends.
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

bool isBrandCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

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
    QStringList lines = splitReadoutLines(raw);
    if (lines.isEmpty())
        return {};
    QString text = joinLines(lines);
    text.replace(kSub, kStx);
    text = joinLines(splitReadoutLines(trimControls(text)));
    text = text.mid(text.indexOf(u'\n') + 1);
    return splitReadoutLines(TextBetweenChars(text, kStx, u'!'));
}
