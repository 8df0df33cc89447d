#include "delivery/exports/export_values.h"

#include "sheet/xlsx_package.h"
#include "util/delphi_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

qsizetype formatGeneralNumber(char *buffer, double value)
{
    // Between 1E-4 and 1E15 the shortest form of 15 significant digits is
    // the fixed one, as Delphi's general format writes it; elsewhere (and for
    // the rare value rounding up to 1E15) the slow path decides.
    const double magnitude = std::fabs(value);
    if (value == 0) {
        buffer[0] = '0';
        return 1;
    }
    char *const end = buffer + kGeneralNumberMax;
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        // The shortest fixed form that reads back as the value is the same
        // text when it has at most 15 significant digits, and much quicker
        // to find than a rounding to 15 digits.
        const auto shortest = std::to_chars(buffer, end, value, std::chars_format::fixed);
        if (shortest.ec == std::errc()) {
            int significant = 0;
            bool leading = true;
            for (const char *c = buffer; c != shortest.ptr; ++c) {
                if (*c < '0' || *c > '9' || (leading && *c == '0'))
                    continue;
                leading = false;
                ++significant;
            }
            if (significant <= 15)
                return shortest.ptr - buffer;
        }
        const auto result = std::to_chars(buffer, end, value, std::chars_format::general, 15);
        if (result.ec == std::errc() && std::find(buffer, result.ptr, 'e') == result.ptr)
            return result.ptr - buffer;
    }
    const QByteArray text = delphiFloatToStrG(value, 15).toLatin1();
    const qsizetype n = std::min<qsizetype>(text.size(), kGeneralNumberMax);
    std::memcpy(buffer, text.constData(), static_cast<size_t>(n));
    return n;
}

void appendGeneralNumber(QByteArray &out, double value)
{
    char buffer[kGeneralNumberMax];
    out.append(buffer, formatGeneralNumber(buffer, value));
}

bool isJsonNumberText(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < n && text[i] == '-')
        ++i;
    if (!digits())
        return false;
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    // A leading zero followed by digits is no JSON number.
    const qsizetype first = text.startsWith('-') ? 1 : 0;
    if (text.size() > first + 1 && text[first] == '0' && text[first + 1] >= '0' && text[first + 1] <= '9')
        return false;
    return i == n;
}

void appendQuoted(QByteArray &out, QByteArrayView utf8)
{
    out += '"';
    if (!utf8.contains('"')) {
        out += utf8;
    } else {
        for (const char c : utf8) {
            if (c == '"')
                out += '"';
            out += c;
        }
    }
    out += '"';
}


bool opensAsFormula(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return false;
    if (utf8.front() == '\t' || utf8.front() == '\r')
        return true;
    // Spreadsheets skip white space before a formula: the first character
    // that is not a blank, TAB, CR or LF decides.
    qsizetype first = 0;
    while (first < utf8.size()
           && (utf8[first] == ' ' || utf8[first] == '\t' || utf8[first] == '\r' || utf8[first] == '\n'))
        ++first;
    if (first == utf8.size())
        return false;
    switch (utf8[first]) {
    case '=':
    case '@':
        return true;
    case '+':
    case '-':
        if (first > 0)
            return true; // white space and a sign: not a plain number
        break;
    default:
        return false;
    }
    // A sign, digits, an optional fraction and exponent: a number, never a
    // formula, and kept as the number it is.
    qsizetype i = 1;
    const qsizetype n = utf8.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && utf8[i] >= '0' && utf8[i] <= '9')
            ++i;
        return i > start;
    };
    const bool whole = digits();
    bool fraction = false;
    if (i < n && utf8[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (!whole && !fraction)
        return true;
    if (i < n && (utf8[i] == 'e' || utf8[i] == 'E')) {
        ++i;
        if (i < n && (utf8[i] == '+' || utf8[i] == '-'))
            ++i;
        if (!digits())
            return true;
    }
    return i != n;
}

void appendQuotedText(QByteArray &out, QByteArrayView utf8)
{
    if (!opensAsFormula(utf8)) {
        appendQuoted(out, utf8);
        return;
    }
    out += "\"'";
    const qsizetype start = out.size();
    appendQuoted(out, utf8);
    out.remove(start, 1); // the opening quote already stands before the apostrophe
}

namespace {

bool plainXml(QByteArrayView utf8)
{
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || u == '&' || u == '<' || u == '>' || u == '"' || u == '\'')
            return false;
    }
    return true;
}

// Decoding replaces bytes that are not UTF-8, so what goes out is; the
// characters XML cannot hold are dropped as in the sheets. The white space
// that a reader would not give back as it stands becomes a character
// reference.
void appendXmlEscaped(QByteArray &out, QByteArrayView utf8, bool attribute)
{
    if (plainXml(utf8)) {
        out += utf8;
        return;
    }
    const QByteArray escaped = XmlEscape(XlsxFilterText(QString::fromUtf8(utf8))).toUtf8();
    for (const char c : escaped) {
        if (c == '\r')
            out += "&#13;";
        else if (attribute && c == '\t')
            out += "&#9;";
        else if (attribute && c == '\n')
            out += "&#10;";
        else
            out += c;
    }
}

} // namespace

void appendXmlText(QByteArray &out, QByteArrayView utf8)
{
    appendXmlEscaped(out, utf8, false);
}

void appendXmlAttribute(QByteArray &out, QByteArrayView utf8)
{
    appendXmlEscaped(out, utf8, true);
}

void appendJsonString(QByteArray &out, QByteArrayView utf8)
{
    out += '"';
    bool ascii = true;
    for (const char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    auto escapeUnit = [&out](char16_t u) {
        switch (u) {
        case u'"': out += "\\\""; return;
        case u'\\': out += "\\\\"; return;
        case u'/': out += "\\/"; return;
        case u'\b': out += "\\b"; return;
        case u'\t': out += "\\t"; return;
        case u'\n': out += "\\n"; return;
        case u'\f': out += "\\f"; return;
        case u'\r': out += "\\r"; return;
        default: break;
        }
        if (u < 32 || u > 127) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\u";
            out += hex[(u >> 12) & 0xF];
            out += hex[(u >> 8) & 0xF];
            out += hex[(u >> 4) & 0xF];
            out += hex[u & 0xF];
        } else {
            out += static_cast<char>(u);
        }
    };
    if (ascii) {
        for (const char c : utf8)
            escapeUnit(static_cast<char16_t>(static_cast<unsigned char>(c)));
    } else {
        const QString text = QString::fromUtf8(utf8);
        for (const QChar c : text)
            escapeUnit(c.unicode());
    }
    out += '"';
}

bool IsChannelColumn(const QString &name)
{
    if ((name.size() != 2 && name.size() != 3) || name[0] != u'c')
        return false;
    int value = 0;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        value = value * 10 + (u - u'0');
    }
    return value > 0;
}

QString NormalizeObisCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (!trimmed.isEmpty() && !trimmed.contains(u':'))
        return QStringLiteral("1-1:") + trimmed;
    return trimmed;
}

QString ChannelLabel(const QString &obisCode, const QString &unit, const QString &fieldName)
{
    QString label = NormalizeObisCode(obisCode);
    if (label.isEmpty())
        label = fieldName;
    if (!unit.trimmed().isEmpty())
        label += QStringLiteral(", ") + unit.trimmed();
    return label;
}
