/*
 * Cuts strings at marks and returns the part before, after or between them. The n-th-character
 * helpers work with 1-based positions and 0 for "not found", while QString itself uses 0-based
 * indexes and -1; mixing the two shifts a cut by one. A missing mark gives an empty text, except
 * in the TextAfter helpers, which return the whole input.
 */
#include "util/text_helpers.h"

namespace {

// The 0-based index of the first character of s equal to one of the
// one-character marks, or -1. A mark of any other length never matches.
qsizetype firstIndexOfMarks(const QString &s, const QString &m1, const QString &m2)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s.at(i);
        if ((m1.size() == 1 && ch == m1.at(0)) || (m2.size() == 1 && ch == m2.at(0)))
            return i;
    }
    return -1;
}

// The text strictly between the 1-based positions from and to (from < to).
QString between(const QString &s, int from, int to)
{
    // The 1-based position of the opening mark is also the 0-based index of the character behind
    // it: in "A(12)" from is 2 and to is 5, so mid(2, 2) gives "12".
    return s.mid(from, to - from - 1);
}

} // namespace

int CountSubstr(const QString &sub, const QString &s)
{
    // Without this test the loop below would never end, since an empty sub is found again at the
    // same index.
    if (sub.isEmpty())
        return 0;
    int count = 0;
    qsizetype at = s.indexOf(sub);
    while (at >= 0) {
        ++count;
        // Resumes behind the whole match, so "aa" counts once in "aaa".
        at = s.indexOf(sub, at + sub.size());
    }
    return count;
}

int PosOfNthChar(const QString &s, QChar ch, int n)
{
    if (n <= 0)
        return 0;
    int seen = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Tested before the comparison, so searching for NUL itself also gives 0.
        if (c.isNull())
            return 0;
        if (c == ch && ++seen == n)
            return int(i + 1);
    }
    return 0;
}

bool HasEitherCharFrom(const QString &s, QChar c1, QChar c2, int start)
{
    if (start <= 0 || start > s.size())
        return false;
    for (qsizetype i = start - 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isNull())
            return false;
        if (c == c1 || c == c2)
            return true;
    }
    return false;
}

QString TextBetweenNth(const QString &s, QChar open, QChar close, int n)
{
    // Both marks in one pass, up to a NUL character.
    if (n <= 0)
        return {};
    int opens = 0;
    int closes = 0;
    int from = 0;
    int to = 0;
    for (qsizetype i = 0; i < s.size() && (from == 0 || to == 0); ++i) {
        const QChar c = s.at(i);
        if (c.isNull())
            break;
        if (from == 0 && c == open && ++opens == n)
            from = int(i + 1);
        // Closes are counted from the start of s, not from the open found: ")(1)" with n = 1 gives
        // to = 1 and from = 2, hence an empty text.
        if (to == 0 && c == close && ++closes == n)
            to = int(i + 1);
    }
    if (from > 0 && to > from)
        return between(s, from, to);
    return {};
}

QString TextBetweenNthAlt(const QString &s, QChar open, QChar close, QChar close2, int n)
{
    const int from = PosOfNthChar(s, open, n);
    if (from <= 0)
        return {};
    const int to = PosOfNthChar(s, close, n);
    // from is at least 1 here, so this one test rejects both a missing close (0) and one that lies
    // too early.
    if (to > from)
        return between(s, from, to);
    const int to2 = PosOfNthChar(s, close2, n);
    if (to2 > from)
        return between(s, from, to2);
    return {};
}

QString TextBetweenChars(const QString &s, QChar a, QChar b)
{
    const qsizetype from = s.indexOf(a);
    const qsizetype to = s.indexOf(b);
    // When a equals b both searches find the same index, and the result is empty.
    if (from >= 0 && to > from)
        return s.mid(from + 1, to - from - 1);
    return {};
}

int CountChar(const QString &s, QChar ch)
{
    return int(s.count(ch));
}

QString TextBeforeChar(const QString &s, const QString &c)
{
    const qsizetype at = firstIndexOfMarks(s, c, c);
    // A mark at index 0 gives an empty text too, so the result alone does not tell whether it was
    // found.
    return at < 0 ? QString() : s.left(at);
}

QString TextBeforeEitherChar(const QString &s, const QString &m1, const QString &m2)
{
    const qsizetype at = firstIndexOfMarks(s, m1, m2);
    return at < 0 ? QString() : s.left(at);
}

QString TextAfterChar(const QString &s, const QString &c)
{
    const qsizetype at = firstIndexOfMarks(s, c, c);
    // A c that is not exactly one character never matches and also returns the whole of s.
    return at < 0 ? s : s.mid(at + 1);
}

QString TextAfterEitherChar(const QString &s, const QString &m1, const QString &m2)
{
    const qsizetype at = firstIndexOfMarks(s, m1, m2);
    return at < 0 ? s : s.mid(at + 1);
}

QString asciiUpper(const QString &s)
{
    QString upper = s;
    // Iterating by reference detaches the copy from s, so the caller's text keeps its case.
    for (QChar &ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - u'a' + u'A');
    }
    return upper;
}
