#include "readings/profile_cleaning.h"

#include "readings/readout_cleaning.h"
#include "util/text_helpers.h"

#include <algorithm>

namespace {

constexpr char16_t kSoh = 0x01;
constexpr char16_t kStx = 0x02;
constexpr char16_t kEtx = 0x03;
constexpr char16_t kAck = 0x06;
constexpr char16_t kSub = 0x1A;

bool isControlOrBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Every line break (CR LF, LF or CR) as CR LF, without a final one: the
// text as its lines joined again. The text itself when it is so already.
QString normalizedBreaks(const QString &raw)
{
    const qsizetype size = raw.size();
    const QStringView view(raw);
    // Plain: every CR is followed by LF, every LF follows a CR, and the text
    // does not end in a break.
    bool plain = size == 0 || (view.back() != u'\r' && view.back() != u'\n');
    for (qsizetype at = view.indexOf(u'\r'); plain && at >= 0; at = view.indexOf(u'\r', at + 1))
        plain = at + 1 < size && view[at + 1] == u'\n';
    for (qsizetype at = view.indexOf(u'\n'); plain && at >= 0; at = view.indexOf(u'\n', at + 1))
        plain = at > 0 && view[at - 1] == u'\r';
    if (plain)
        return raw;
    QString text;
    text.reserve(size + size / 16);
    forEachReadoutLine(raw, [&text, first = true](QStringView line) mutable {
        if (!first)
            text += QLatin1String("\r\n");
        first = false;
        text += line;
    });
    return text;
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

char16_t subAsStx(QChar c)
{
    return c.unicode() == kSub ? kStx : c.unicode();
}

// The length of the password request at `at` (SOH "P0" or "P1" STX, the
// operand whatever it holds, ETX and the block check character) with the
// acknowledgement of the password and the STX of the data that follow it;
// 0 when no whole request stands there.
qsizetype requestLength(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    if (size - at < 5 || text[at] != kSoh || text[at + 1] != u'P' || (text[at + 2] != u'0' && text[at + 2] != u'1')
        || subAsStx(text[at + 3]) != kStx)
        return 0;
    qsizetype k = at + 4;
    for (; k < size && text[k] != kEtx; ++k) {
        const char16_t c = subAsStx(text[k]);
        if (c == kSoh || c == kStx || c == u'\r' || c == u'\n')
            return 0;
    }
    if (k == size)
        return 0;
    k = qMin(k + 2, size); // ETX and the block check character
    if (k < size && text[k] == kAck)
        ++k;
    if (k < size && subAsStx(text[k]) == kStx)
        ++k;
    return k - at;
}

// The text with SUB read as STX and without any password request. Without
// a SUB the text between two SOH is taken whole.
QString withoutRequests(QStringView text)
{
    QString kept;
    kept.resize(text.size());
    QChar *out = kept.data();
    const bool anySub = text.contains(QChar(kSub));
    for (qsizetype i = 0; i < text.size();) {
        if (const qsizetype request = requestLength(text, i); request > 0) {
            i += request;
            continue;
        }
        if (anySub) {
            *out++ = QChar(subAsStx(text[i++]));
            continue;
        }
        qsizetype next = text.indexOf(QChar(kSoh), i + 1);
        if (next < 0)
            next = text.size();
        std::copy(text.data() + i, text.data() + next, out);
        out += next - i;
        i = next;
    }
    kept.truncate(out - kept.constData());
    return kept;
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

// The line breaks are made alike (CR LF) once, after the requests went (a
// request holds no break; its block check character may be one), and the
// lines are cut at CR LF at the end.
ProfileLines cleanProfileLines(const QString &raw)
{
    const qsizetype start = identificationStart(raw);
    const QStringView rest = start < 0 ? QStringView(raw) : QStringView(raw).sliced(identificationEnd(raw));
    const bool anyRequestOrSub = rest.contains(QChar(kSoh)) || rest.contains(QChar(kSub));
    const QString text = normalizedBreaks(anyRequestOrSub ? withoutRequests(rest) : rest.toString());
    // Every break is CR LF here, and the text ends in none.
    const QStringView body = trimmedControls(text);
    const qsizetype from = body.isEmpty() ? 0 : body.data() - text.constData();
    return ProfileLines::cutAtCrLf(text, from, from + body.size());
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
