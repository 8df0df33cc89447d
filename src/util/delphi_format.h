#pragma once

#include <QChar>
#include <QString>

#include <initializer_list>
#include <stdexcept>
#include <variant>
#include <vector>

// One argument of delphiFormat: a text, an integer or a floating-point number.
class DelphiArg
{
public:
    DelphiArg(const QString &text) : m_value(text) {}
    DelphiArg(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    DelphiArg(QChar ch) : m_value(QString(ch)) {}
    // A 32-bit integer, as Delphi's Integer and Cardinal: "%x" and "%u" show
    // a negative one in 32 bits ("%x" of -1 is "FFFFFFFF").
    DelphiArg(int value) : m_value(static_cast<qint64>(value)), m_is32Bit(true) {}
    DelphiArg(unsigned value) : m_value(static_cast<qint64>(value)), m_is32Bit(true) {}
    DelphiArg(long value) : m_value(static_cast<qint64>(value)) {}
    DelphiArg(long long value) : m_value(static_cast<qint64>(value)) {}
    // Values above the largest signed 64-bit number wrap around.
    DelphiArg(unsigned long value) : m_value(static_cast<qint64>(value)) {}
    DelphiArg(unsigned long long value) : m_value(static_cast<qint64>(value)) {}
    DelphiArg(double value) : m_value(value) {}

    const std::variant<QString, qint64, double> &value() const { return m_value; }
    bool is32Bit() const { return m_is32Bit; }

private:
    std::variant<QString, qint64, double> m_value;
    bool m_is32Bit = false;
};

// The separators that the floating-point conversions use.
struct DelphiFormatSettings
{
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
};

// Raised for a format that does not parse or an argument that does not fit
// its conversion; the text names the format.
class DelphiFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Formats like Delphi's Format: each "%" [index ":"] ["-"] [width] ["." prec]
// type, with "*" for a width or precision taken from the next argument and
// "%%" for a percent sign. Widths and precisions count characters (UTF-16
// units, as Delphi's strings), never UTF-8 bytes. Types (either case):
//   d  integer; the precision is the minimum number of digits (zero-padded)
//   u  integer read as unsigned (64-bit)
//   x  integer in upper-case hexadecimal; precision as for d
//   s  text; the precision is the maximum number of characters
//   f  fixed, precision decimals (default 2)
//   n  as f with thousand separators
//   e  scientific "-d.ddd...E+ddd", precision significant digits (default 15)
//   g  shortest of fixed and scientific, precision significant digits (default 15)
// A float conversion also takes an integer argument. Throws DelphiFormatError
// on a bad format, a missing argument or an argument of the wrong kind.
QString delphiFormat(const QString &format, const std::vector<DelphiArg> &args,
                     const DelphiFormatSettings &settings = {});
QString delphiFormat(const QString &format, std::initializer_list<DelphiArg> args,
                     const DelphiFormatSettings &settings = {});

// The value in Delphi's general format (as "%g" with the given precision).
QString delphiFloatToStrG(double value, int precision = 15, const DelphiFormatSettings &settings = {});
