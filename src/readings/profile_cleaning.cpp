#include "readings/profile_cleaning.h"

#include "readings/readout_cleaning.h"
#include "readings/readout_frames.h"
#include "util/text_helpers.h"

#include <algorithm>

namespace {

bool isControlOrBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Whether every line break of the text is CR LF and the text does not end
// in one: the text is then its lines joined again.
bool plainBreaks(QStringView text)
{
    const qsizetype size = text.size();
    if (size > 0 && (text.back() == u'\r' || text.back() == u'\n'))
        return false;
    for (qsizetype at = text.indexOf(u'\r'); at >= 0; at = text.indexOf(u'\r', at + 1)) {
        if (at + 1 >= size || text[at + 1] != u'\n')
            return false;
    }
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        if (at == 0 || text[at - 1] != u'\r')
            return false;
    }
    return true;
}

// Every line break (CR LF, LF or CR) as CR LF, without a final one.
QString normalizedBreaks(QStringView text)
{
    QString joined;
    joined.reserve(text.size() + text.size() / 16);
    forEachReadoutLine(text, [&joined, first = true](QStringView line) mutable {
        if (!first)
            joined += QLatin1String("\r\n");
        first = false;
        joined += line;
    });
    return joined;
}

QStringView trimmedControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlOrBlank(text[begin]))
        ++begin;
    while (end > begin && isControlOrBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// A period line standing before the first block header, or a header whose
// period does not read while periods follow: the periods cannot be placed in
// time, and storing them would put wrong rows under a summary.
QString unreadableBlocks(const ProfileLines &lines, const ProfileHeader &header, qsizetype firstHeader)
{
    if (firstHeader < 0)
        return {}; // no period has a time: the writer stores none and says so
    qsizetype periods = 0;
    qsizetype periodsBefore = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(u'(')) {
            ++periods;
            if (i < firstHeader)
                ++periodsBefore;
        }
    }
    if (periods == 0)
        return {};
    if (periodsBefore > 0)
        return QStringLiteral("okumanın %1 dönem satırı ilk blok başlığından önce geliyor; bloklar okunamadı")
            .arg(periodsBefore);
    if (header.periodMin <= 0)
        return QStringLiteral("blok başlığında dönem süresi okunamadı: \"%1\"")
            .arg(TextBetweenNth(lines.at(firstHeader).toString(), u'(', u')', 3));
    return {};
}

} // namespace

// The data of the readout's frames without blanks and control characters at
// both ends, its line breaks made alike (CR LF) only when they are not so
// already, cut at CR LF.
ProfileLines cleanProfileLines(const QString &raw)
{
    const ReadoutData data = readoutData(raw);
    const QStringView body = trimmedControls(data.text);
    if (body.isEmpty())
        return {};
    if (!plainBreaks(body)) {
        QString text = normalizedBreaks(body);
        const qsizetype size = text.size();
        return ProfileLines::cutAtCrLf(std::move(text), 0, size);
    }
    const qsizetype from = body.data() - data.owner.constData();
    return ProfileLines::cutAtCrLf(data.owner, from, from + body.size());
}

QStringList cleanProfileReadout(const QString &raw)
{
    return cleanProfileLines(raw).toStringList();
}

const ProfileReadout::Parts &ProfileReadout::parts() const
{
    std::call_once(m_once, [this] {
        m_parts.brand = readoutBrand(m_raw);
        m_parts.lines = cleanProfileLines(m_raw);
        if (m_parts.lines.isEmpty())
            return;
        m_parts.errorReply = isErrorReply(m_parts.lines.first().toString());
        const auto header = std::find_if(m_parts.lines.begin(), m_parts.lines.end(),
                                         [](QStringView line) { return line.startsWith(u'P'); });
        if (header == m_parts.lines.end())
            return;
        m_parts.headerLine = header - m_parts.lines.begin();
        m_parts.header = readProfileHeader(header->toString());
        m_parts.unreadable = unreadableBlocks(m_parts.lines, m_parts.header, m_parts.headerLine);
    });
    return m_parts;
}
