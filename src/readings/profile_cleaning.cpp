#include "readings/profile_cleaning.h"

#include "readings/readout_cleaning.h"
#include "util/text_helpers.h"

#include <QStringMatcher>

#include <algorithm>

namespace {

constexpr char16_t kStx = 0x02;
constexpr char16_t kEtx = 0x03;
constexpr char16_t kAck = 0x06;
constexpr char16_t kSub = 0x1A;

// The meter's empty password request and the acknowledgement of it.
constexpr char16_t kRequest[] = {u'/', u'P', u'0', kStx, u'(', u')', kEtx, u'`', kAck, kStx};
constexpr qsizetype kRequestSize = sizeof(kRequest) / sizeof(kRequest[0]);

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

// The text without any occurrence of `ident`, searched left to right in
// the text as it came; the text itself when it holds none.
QString withoutIdent(const QString &text, const QString &ident)
{
    if (ident.isEmpty())
        return text;
    const QStringMatcher matcher(ident);
    qsizetype hit = matcher.indexIn(text);
    if (hit < 0)
        return text;
    QString kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    while (hit >= 0) {
        kept += QStringView(text).sliced(from, hit - from);
        from = hit + ident.size();
        hit = matcher.indexIn(text, from);
    }
    kept += QStringView(text).sliced(from);
    return kept;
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

bool requestAt(QStringView text, qsizetype at)
{
    if (text.size() - at < kRequestSize)
        return false;
    for (qsizetype k = 0; k < kRequestSize; ++k) {
        if (subAsStx(text[at + k]) != kRequest[k])
            return false;
    }
    return true;
}

} // namespace

QString fromIdentification(const QString &raw)
{
    const qsizetype slash = raw.indexOf(u'/');
    return slash > 0 ? raw.sliced(slash) : raw;
}

// The line breaks are made alike (CR LF) once: removing the identification
// (which neither begins with LF nor ends with CR) or the request (which holds
// no break) from such a text leaves its breaks alike, so the lines need not
// be split and joined again between the steps, and are cut at CR LF at the
// end.
ProfileLines cleanProfileLines(const QString &raw)
{
    const QString text = normalizedBreaks(fromIdentification(raw));
    const QString kept = withoutIdent(text, TextBetweenChars(text, u'/', u'P'));
    const QStringView body = trimmedControls(kept);

    // SUB counts as STX, and every request goes, in one walk. Without a SUB
    // the text between two "/" is taken whole.
    QString cleaned;
    cleaned.resize(body.size());
    QChar *out = cleaned.data();
    const bool anySub = body.contains(QChar(kSub));
    for (qsizetype i = 0; i < body.size();) {
        if (body[i] == u'/' && requestAt(body, i)) {
            i += kRequestSize;
            continue;
        }
        if (anySub) {
            *out++ = QChar(subAsStx(body[i++]));
            continue;
        }
        qsizetype next = body.indexOf(u'/', i + 1);
        if (next < 0)
            next = body.size();
        std::copy(body.data() + i, body.data() + next, out);
        out += next - i;
        i = next;
    }
    cleaned.truncate(out - cleaned.constData());

    // Every break is CR LF here, and the text ends in none.
    const QStringView rest = trimmedControls(cleaned);
    const qsizetype from = rest.isEmpty() ? 0 : rest.data() - cleaned.constData();
    return ProfileLines::cutAtCrLf(std::move(cleaned), from, from + rest.size());
}

QStringList cleanProfileReadout(const QString &raw)
{
    return cleanProfileLines(raw).toStringList();
}

const ProfileReadout::Parts &ProfileReadout::parts() const
{
    std::call_once(m_once, [this] {
        const QString raw = fromIdentification(m_raw);
        m_parts.brand = readoutBrand(raw);
        m_parts.lines = cleanProfileLines(raw);
        if (!m_parts.lines.isEmpty()) {
            const QString first = m_parts.lines.first().toString();
            m_parts.errorReply = isErrorReply(first);
            m_parts.header = readProfileHeader(first);
        }
    });
    return m_parts;
}
