/*
 * Keeps the file as a list of its text lines and searches them again for each read or write, with
 * no parsed copy that could fall out of step. Reads go through `findEntry`, which looks only in
 * the body that `sectionBody` finds. A write first checks that the file decoded cleanly, then
 * changes the few lines it concerns and saves the whole list, which is how comments and unknown
 * lines survive.
 */
#include "platform/ini_file.h"

#include "platform/delphi_conversions.h"
#include "platform/text_file.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// The section name of a "[name]" line, or a null string for any other line.
QString sectionHeader(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    // A header with a blank name must still give a name that is not null, because callers take
    // null to mean that the line is no header and would run past the end of a section.
    QString name = trimmed.mid(1, close - 1).trimmed();
    return name.isNull() ? QString(QLatin1String("")) : name;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';'));
}

QString unquote(QString value)
{
    value = value.trimmed();
    // A lone quote is too short to be a pair and stays. Blanks inside the quotes survive, as the
    // trimming is done before the quotes go.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// The integer rules of the profile reader: "0x" followed by hexadecimal
// digits, else what StrToInt takes (blanks in front, a sign, decimal digits or
// "$" and hexadecimal digits).
bool parseInteger(const QString &text, int &out)
{
    const std::optional<int> value = strictStrToInt(text.trimmed());
    if (value)
        out = *value;
    return value.has_value();
}

} // namespace

IniFile::IniFile(QString path, FileAccess access)
    : m_path(std::move(path)), m_access(access)
{
    // The members' defaults then stand: no lines, clean, UTF-8 with a byte-order mark. The first
    // write creates the file from them.
    if (!QFileInfo::exists(m_path))
        return;
    const DecodedText decoded = readDecodedTextFile(m_path);
    m_encoding = decoded.encoding;
    m_decodedCleanly = decoded.clean;
    QString text = decoded.text;
    // The pairs go first; otherwise each CR LF would become two line ends and put a blank line
    // after every line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    // The text after the last line end is no line of its own. Kept, it would add a blank line at
    // each load and save, since `save` ends the last line itself.
    if (!m_lines.isEmpty() && m_lines.back().isEmpty())
        m_lines.removeLast();
}

std::pair<qsizetype, qsizetype> IniFile::sectionBody(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionHeader(m_lines[i]);
        if (name.isNull() || !sameName(name, section))
            continue;
        // The body runs to the next header of any name or the end of the file. A header at index 4
        // with another right below it gives {5, 5}, an empty body that still counts as found.
        qsizetype end = i + 1;
        while (end < m_lines.size() && sectionHeader(m_lines[end]).isNull())
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

IniFile::Entry IniFile::findEntry(const QString &section, const QString &key) const
{
    const auto [first, end] = sectionBody(section);
    for (qsizetype i = first; first >= 0 && i < end; ++i) {
        const QString &line = m_lines[i];
        // Split at the first "=", so "Key=a=b" has the value "a=b". A comment is skipped even when
        // it holds a "=".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || isComment(line.trimmed()))
            continue;
        if (sameName(line.left(eq).trimmed(), key))
            return {i, unquote(line.mid(eq + 1))};
    }
    return {};
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Entry entry = findEntry(section, key);
    // The line index decides, not the value: a key with nothing after its "=" gives an empty
    // string and not the default.
    return entry.line >= 0 ? entry.value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = 0;
    return parseInteger(readString(section, key, QString()), value) ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Goes by the integer rules, so "2" and "-1" are true, while the word "true" gives the
    // default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return sectionBody(section).first >= 0;
}

QStringList IniFile::sectionNames() const
{
    // Names come as the file spells them, and a section that occurs twice is listed twice.
    QStringList names;
    for (const QString &line : m_lines) {
        const QString name = sectionHeader(line);
        if (!name.isNull())
            names.append(name);
    }
    return names;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Checked before any line changes, so a refused write leaves the lines in memory as they were.
    ensureWritable();
    const QString line = key + QLatin1Char('=') + value;
    const Entry entry = findEntry(section, key);
    if (entry.line >= 0) {
        m_lines[entry.line] = line;
    } else if (auto [first, end] = sectionBody(section); first >= 0) {
        qsizetype insertAt = end;
        while (insertAt > first && m_lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        m_lines.insert(insertAt, line);
    } else {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
    }
    save();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString &section)
{
    ensureWritable();
    bool erased = false;
    // Takes every section of the name, while reads see only the first; stopping after one would
    // bring a later one to light. The range is looked up anew each time because a removal shifts
    // the lines below it.
    for (auto body = sectionBody(section); body.first >= 0; body = sectionBody(section)) {
        // The header goes too: a body of {5, 9} removes five lines from index 4.
        m_lines.remove(body.first - 1, body.second - body.first + 1);
        erased = true;
    }
    if (erased)
        save();
}

void IniFile::ensureWritable() const
{
    if (!m_decodedCleanly)
        throw std::runtime_error("Cannot write " + m_path.toStdString()
                                 + ": the file holds bytes that are not valid text in its encoding (UTF-8 or "
                                   "UTF-16 by its byte-order mark, else Windows-1254 without control "
                                   "characters), and saving it would change them; correct or replace the file "
                                   "with a text editor");
}

void IniFile::save() const
{
    ensureWritable();
    // Lines end in CR LF whatever the file had before.
    writeTextFile(m_path, m_lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"), m_encoding, m_access);
}
