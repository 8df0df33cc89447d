#include "readings/parse_records.h"

#include "util/text_helpers.h"


#include <algorithm>

namespace {

QString field(const QString &line, int n)
{
    return TextBetweenNth(line, u'(', u')', n);
}

} // namespace

SPars SParsView::toStrings() const
{
    return {A.toString(),   A1.toString(), A1a.toString(), A1b.toString(), A1c.toString(), A2.toString(),
            B.toString(),   B1.toString(), B2.toString(),  C.toString(),   D.toString()};
}

SParsView splitSParsView(QStringView line)
{
    // One pass over the line: where the address ends, the first three "("
    // and ")" before a NUL, and the NUL itself.
    constexpr qsizetype none = -1;
    const QChar *chars = line.data();
    const qsizetype size = line.size();
    qsizetype opens[3] = {none, none, none};
    qsizetype closes[3] = {none, none, none};
    int openCount = 0;
    int closeCount = 0;
    qsizetype firstOpen = none;
    qsizetype nul = size;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u'(') {
            if (firstOpen < 0)
                firstOpen = i;
            if (openCount < 3 && i < nul)
                opens[openCount++] = i;
        } else if (c == u')') {
            if (closeCount < 3 && i < nul)
                closes[closeCount++] = i;
        } else if (c == 0 && nul == size) {
            nul = i;
        }
        if (firstOpen >= 0 && (nul < size || (openCount == 3 && closeCount == 3)))
            break;
    }

    SParsView p;
    // The address and its marks: the first "*" or "&", "-" and ":", each
    // also as seen by a reader that stops at a NUL.
    const QStringView a = firstOpen < 0 ? QStringView() : line.first(firstOpen);
    qsizetype suffix = none;
    qsizetype star = none;
    qsizetype amp = none;
    qsizetype dash = none;
    qsizetype colon = none;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t c = a[i].unicode();
        if (c == u'*' && star < 0)
            star = i;
        else if (c == u'&' && amp < 0)
            amp = i;
        else if (c == u'-' && dash < 0)
            dash = i;
        else if (c == u':' && colon < 0)
            colon = i;
    }
    if (star >= 0 || amp >= 0)
        suffix = star < 0 ? amp : (amp < 0 ? star : std::min(star, amp));
    const auto seen = [nul](qsizetype at) { return at >= 0 && at < nul; };

    p.A = a;
    p.A1 = suffix < 0 ? QStringView() : a.first(suffix);
    p.A1a = dash < 0 ? QStringView() : a.first(dash);
    if (seen(dash) && seen(colon) && colon > dash)
        p.A1b = a.sliced(dash + 1, colon - dash - 1);
    p.A2 = suffix < 0 ? a : a.sliced(suffix + 1);
    // A history address (with "*" or "&") or a short one (neither "-" nor
    // ":") takes the code between ":" and the suffix; a current long
    // address takes what follows its ":".
    if (seen(suffix) || (!seen(dash) && !seen(colon))) {
        if (seen(colon)) {
            if (seen(star) && star > colon)
                p.A1c = a.sliced(colon + 1, star - colon - 1);
            else if (seen(amp) && amp > colon)
                p.A1c = a.sliced(colon + 1, amp - colon - 1);
        }
    } else {
        const qsizetype at = p.A2.indexOf(u':');
        p.A1c = at < 0 ? p.A2 : p.A2.sliced(at + 1);
    }

    QStringView *fields[3] = {&p.B, &p.C, &p.D};
    for (int n = 0; n < 3; ++n) {
        if (n < openCount && n < closeCount && closes[n] > opens[n])
            *fields[n] = line.sliced(opens[n] + 1, closes[n] - opens[n] - 1);
    }
    qsizetype unit = none;
    for (qsizetype i = 0; i < p.B.size(); ++i) {
        if (p.B[i] == u'*' || p.B[i] == u'&') {
            unit = i;
            break;
        }
    }
    p.B1 = unit < 0 ? QStringView() : p.B.first(unit);
    p.B2 = unit < 0 ? p.B : p.B.sliced(unit + 1);
    return p;
}

SPars splitSPars(const QString &line)
{
    return splitSParsView(line).toStrings();
}

// One pass that stops at a NUL or once `count` of each bracket are seen.
// An open field holds an empty view at its "(" until its ")" comes; a ")"
// that comes before its "(" leaves the field null, and so does a "(" that
// is never closed.
void bracketFieldViews(QStringView line, int count, FieldViews &fields)
{
    // A resize leaves the new views as they were: each is set to null.
    fields.resize(std::max(count, 0));
    std::fill(fields.begin(), fields.end(), QStringView());
    const QChar *chars = line.data();
    const qsizetype size = line.size();
    int opens = 0;
    int closes = 0;
    for (qsizetype i = 0; i < size && (opens < count || closes < count); ++i) {
        const char16_t c = chars[i].unicode();
        if (c > u')')
            continue;
        if (c == u'(') {
            if (opens < count && opens++ >= closes)
                fields[opens - 1] = QStringView(chars + i + 1, qsizetype(0));
        } else if (c == u')') {
            if (closes < count && closes++ < opens)
                fields[closes - 1] = QStringView(fields[closes - 1].data(), chars + i);
        } else if (c == 0) {
            break;
        }
    }
    for (int n = closes; n < opens; ++n)
        fields[n] = QStringView();
}

QStringList bracketFields(const QString &line, int count)
{
    FieldViews views;
    bracketFieldViews(line, count, views);
    QStringList fields;
    fields.reserve(count);
    for (const QStringView view : views)
        fields << view.toString();
    return fields;
}

XPars splitXPars(const QString &line)
{
    const QStringList f = bracketFields(line, 10);
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]};
}

TPars splitTPars(const QString &line)
{
    return {field(line, 1), field(line, 2)};
}
