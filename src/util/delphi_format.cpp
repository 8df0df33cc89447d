#include "util/delphi_format.h"

#include <cmath>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString &format)
{
    throw DelphiFormatError("Format '" + format.toStdString() + "' invalid or incompatible with argument");
}

QString nonFinite(double value)
{
    // NaN is tested first because every ordering comparison with it is false, so it would
    // otherwise come out as "INF".
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString withDecimalSeparator(QString text, const DelphiFormatSettings &settings)
{
    text.replace(QLatin1Char('.'), settings.decimalSeparator);
    return text;
}

// A "-0.00" that rounding produced from a tiny negative value reads as zero.
QString dropNegativeZero(QString text)
{
    if (text.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size(); ++i) {
            // The point is passed over and any digit but 0 keeps the sign: -0.004 with two
            // decimals turns from "-0.00" into "0.00", while "-0.01" stays.
            if (text.at(i).isDigit() && text.at(i) != QLatin1Char('0')) {
                allZero = false;
                break;
            }
        }
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

QString fixed(double value, int decimals, const DelphiFormatSettings &settings)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    return withDecimalSeparator(dropNegativeZero(QString::number(value, 'f', decimals)), settings);
}

QString grouped(double value, int decimals, const DelphiFormatSettings &settings)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Rounding comes before grouping so that a carry is grouped too: 999.999 with two decimals is
    // "1000.00" here and "1,000.00" at the end.
    const QString plain = dropNegativeZero(QString::number(value, 'f', decimals));
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? body : body.left(point);
    // Working from the right keeps the positions still to come valid: "1234567" gets separators at
    // 4 and then at 1, giving "1,234,567". Stopping at 0 keeps "123" from starting with one.
    for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
        integer.insert(i, settings.thousandSeparator);
    QString result = negative ? QStringLiteral("-") : QString();
    result += integer;
    if (point >= 0)
        result += settings.decimalSeparator + body.mid(point + 1);
    return result;
}

// "-d.ddd...E+ddd" with `digits` significant digits.
QString scientific(double value, int digits, const DelphiFormatSettings &settings)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // One digit stands before the point, so the decimals are one fewer than the significant
    // digits. 1500 with 3 digits is "1.50e+03" here and becomes "1.50E+003".
    const QString text = QString::number(value, 'e', std::max(digits, 1) - 1);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    return withDecimalSeparator(mantissa, settings) + QLatin1Char('E')
           + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + QString::number(std::abs(exponent)).rightJustified(3, QLatin1Char('0'));
}

QString stripTrailingZeros(QString text)
{
    // Without a point the zeros belong to the integer, so "100" stays, while "2.500" becomes "2.5"
    // and "3.00" becomes "3". This must run before the separator is replaced, since it looks for
    // ".".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString integerDigits(quint64 magnitude, int base, int minDigits)
{
    QString digits = QString::number(magnitude, base).toUpper();
    if (digits.size() < minDigits)
        digits = digits.rightJustified(minDigits, QLatin1Char('0'));
    return digits;
}

// One parsed conversion. A width or precision of -1 means that the format gave none; convert then
// picks the default for the type.
struct Spec
{
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

// Holds references to the format, the arguments and the settings, so it must not outlive them. It
// serves one run, since the cursors are never reset.
class Formatter
{
public:
    Formatter(const QString &format, const std::vector<DelphiArg> &args, const DelphiFormatSettings &settings)
        : m_format(format), m_args(args), m_settings(settings)
    {
    }

    QString run()
    {
        QString out;
        out.reserve(m_format.size() + 16);
        while (m_pos < m_format.size()) {
            const QChar ch = m_format.at(m_pos++);
            if (ch != QLatin1Char('%')) {
                out += ch;
                continue;
            }
            if (m_pos < m_format.size() && m_format.at(m_pos) == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++m_pos;
                continue;
            }
            out += convertOne();
        }
        return out;
    }

private:
    // Past the end this gives a null character, which is neither a digit nor a mark, so the
    // parsing steps need no bounds check of their own.
    QChar peek() const { return m_pos < m_format.size() ? m_format.at(m_pos) : QChar(); }

    // Digits, or "*" for the next argument (an integer); -1 when neither.
    int number()
    {
        if (peek() == QLatin1Char('*')) {
            ++m_pos;
            const auto *value = std::get_if<qint64>(&nextArg().value());
            if (!value)
                fail(m_format);
            return static_cast<int>(*value);
        }
        if (!peek().isDigit())
            return -1;
        qint64 value = 0;
        while (peek().isDigit()) {
            value = value * 10 + peek().digitValue();
            // Checked after each digit, so a long run of digits is refused well before the value
            // could overflow; 1000000 itself still passes.
            if (value > 1'000'000)
                fail(m_format);
            ++m_pos;
        }
        return static_cast<int>(value);
    }

    const DelphiArg &nextArg()
    {
        // An explicit index is checked only here, when its argument is taken.
        if (m_argIndex >= m_args.size())
            fail(m_format);
        return m_args[m_argIndex++];
    }

    QString convertOne()
    {
        Spec spec;
        // A leading number is an index when ":" follows and a width otherwise. "%1:5d" takes
        // argument 1 with width 5, "%5d" has width 5 only, and in "%-5d" no number is found before
        // the flag.
        int first = number();
        if (peek() == QLatin1Char(':')) {
            ++m_pos;
            // A colon with no number before it selects argument 0.
            if (first < 0)
                first = 0;
            m_argIndex = static_cast<size_t>(first);
            first = -1;
        }
        if (first < 0) {
            if (peek() == QLatin1Char('-')) {
                spec.leftAlign = true;
                ++m_pos;
            }
            spec.width = number();
        } else {
            spec.width = first;
        }
        if (peek() == QLatin1Char('.')) {
            ++m_pos;
            spec.precision = number();
            if (spec.precision < 0)
                fail(m_format);
        }
        if (m_pos >= m_format.size())
            fail(m_format);
        spec.type = m_format.at(m_pos++).toLower();
        // The value is taken after any "*" arguments, so "%*d" with 6 and 42 uses 6 as the width
        // and prints 42. The width only adds blanks and never cuts the text.
        QString text = convert(spec, nextArg());
        if (spec.width > text.size()) {
            text = spec.leftAlign ? text.leftJustified(spec.width, QLatin1Char(' '))
                                  : text.rightJustified(spec.width, QLatin1Char(' '));
        }
        return text;
    }

    QString convert(const Spec &spec, const DelphiArg &arg) const
    {
        const auto &value = arg.value();
        // A character outside Latin-1 becomes 0 here and so ends in the default case.
        const char type = spec.type.toLatin1();
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            const auto *integer = std::get_if<qint64>(&value);
            if (!integer)
                fail(m_format);
            const int minDigits = std::max(spec.precision, 0);
            if (type == 'd') {
                // Negating in unsigned arithmetic also covers the smallest 64-bit integer, whose
                // magnitude 9223372036854775808 does not fit a signed one. The sign is added
                // outside the padded digits: -5 with precision 3 is "-005".
                const quint64 magnitude = *integer < 0 ? 0 - static_cast<quint64>(*integer)
                                                       : static_cast<quint64>(*integer);
                return (*integer < 0 ? QStringLiteral("-") : QString()) + integerDigits(magnitude, 10, minDigits);
            }
            // Unsigned and hexadecimal forms show the bits of the argument's own size.
            const quint64 bits = arg.is32Bit() ? static_cast<quint32>(*integer) : static_cast<quint64>(*integer);
            return integerDigits(bits, type == 'x' ? 16 : 10, minDigits);
        }
        case 's': {
            const auto *text = std::get_if<QString>(&value);
            if (!text)
                fail(m_format);
            return spec.precision >= 0 ? text->left(spec.precision) : *text;
        }
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            double number = 0;
            if (const auto *d = std::get_if<double>(&value))
                number = *d;
            else if (const auto *i = std::get_if<qint64>(&value))
                number = static_cast<double>(*i);
            else
                fail(m_format);
            if (type == 'f')
                return fixed(number, spec.precision < 0 ? 2 : std::min(spec.precision, 18), m_settings);
            if (type == 'n')
                return grouped(number, spec.precision < 0 ? 2 : std::min(spec.precision, 18), m_settings);
            // Here the precision counts significant digits, so at least one is needed; for "f" and
            // "n" it counts decimals and may be 0.
            const int digits = spec.precision < 0 ? 15 : std::clamp(spec.precision, 1, 18);
            if (type == 'e')
                return scientific(number, digits, m_settings);
            return delphiFloatToStrG(number, digits, m_settings);
        }
        default:
            fail(m_format);
        }
    }

    const QString &m_format;
    const std::vector<DelphiArg> &m_args;
    const DelphiFormatSettings &m_settings;
    qsizetype m_pos = 0;
    size_t m_argIndex = 0;
};

} // namespace

QString delphiFloatToStrG(double value, int precision, const DelphiFormatSettings &settings)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Zero would fail the lower bound of the fixed form below and come out as "0E0".
    if (value == 0)
        return QStringLiteral("0");
    precision = std::clamp(precision, 1, 18);
    // The exponent is read from the rounded text so that a carry counts: 999.96 with precision 3
    // is "1.00e+03", which needs four integer digits and so becomes "1E3".
    const QString rounded = QString::number(value, 'e', precision - 1);
    const qsizetype e = rounded.indexOf(QLatin1Char('e'));
    const int exponent = rounded.mid(e + 1).toInt();
    if (exponent + 1 <= precision && std::fabs(value) >= 0.00001) {
        // The decimals fill up the significant digits left after the integer part: 1234.5 with
        // precision 6 has exponent 3, so 2 decimals give "1234.50", stripped to "1234.5".
        const int decimals = std::max(0, precision - 1 - exponent);
        return withDecimalSeparator(stripTrailingZeros(dropNegativeZero(QString::number(value, 'f', decimals))),
                                    settings);
    }
    // The exponent has neither padding nor a plus sign, unlike in scientific: 0.000001 gives
    // "1E-6".
    return withDecimalSeparator(stripTrailingZeros(rounded.left(e)), settings) + QLatin1Char('E')
           + QString::number(exponent);
}

QString delphiFormat(const QString &format, const std::vector<DelphiArg> &args, const DelphiFormatSettings &settings)
{
    return Formatter(format, args, settings).run();
}

QString delphiFormat(const QString &format, std::initializer_list<DelphiArg> args, const DelphiFormatSettings &settings)
{
    return delphiFormat(format, std::vector<DelphiArg>(args), settings);
}
