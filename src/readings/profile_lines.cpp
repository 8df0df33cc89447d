/*
 * Holds lines as views into one text and classifies single lines by the characters they contain.
 * Both ways of building put the text in its final place before taking a view, because a later
 * write could move the buffer and leave the views dangling.
 */
#include "readings/profile_lines.h"

ProfileLines::ProfileLines(const QStringList &lines)
{
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size();
    m_text.reserve(size);
    for (const QString &line : lines)
        m_text += line;
    m_lines.reserve(lines.size());
    const QChar *at = m_text.constData();
    for (const QString &line : lines) {
        m_lines << QStringView(at, line.size());
        at += line.size();
    }
}

ProfileLines ProfileLines::cutAtCrLf(QString text, qsizetype from, qsizetype to)
{
    ProfileLines cut;
    cut.m_text = std::move(text);
    const QStringView rest = QStringView(cut.m_text).sliced(from, to - from);
    cut.m_lines.reserve(rest.size() / 64 + 1);
    qsizetype start = 0;
    for (qsizetype lf = rest.indexOf(u'\n'); lf >= 0; lf = rest.indexOf(u'\n', start)) {
        // Drops the CR before the LF: in "ab\r\ncd" the LF is at 3, so the view is 2 long and the
        // next starts at 4. A lone LF would cost its line the last character.
        cut.m_lines << rest.sliced(start, lf - 1 - start);
        start = lf + 1;
    }
    // A text ending in CR LF adds no empty last line.
    if (start < rest.size())
        cut.m_lines << rest.sliced(start);
    return cut;
}

QStringList ProfileLines::toStringList() const
{
    QStringList lines;
    lines.reserve(m_lines.size());
    for (const QStringView line : m_lines)
        lines << line.toString();
    return lines;
}

bool isRecordLine(QStringView line)
{
    for (const QChar c : line) {
        if (c.unicode() > 0x20)
            return true;
    }
    return false;
}

bool isBlockHeaderLine(QStringView line)
{
    return line.startsWith(u'P');
}

qsizetype periodLineCount(const ProfileLines &lines)
{
    qsizetype count = 0;
    for (const QStringView line : lines) {
        if (isRecordLine(line) && !isBlockHeaderLine(line))
            ++count;
    }
    return count;
}

bool periodLineCut(QStringView line)
{
    // Looking at the last "(" is enough for a line that stops early: "(1)(2" is cut, "(1)(2)" is
    // not.
    const qsizetype open = line.lastIndexOf(u'(');
    return open >= 0 && line.indexOf(u')', open) < 0;
}
