#include "platform/delphi_conversions.h"

#include <limits>

std::optional<int> strictStrToInt(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    QString body = text.mid(start);
    bool negative = false;
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
        negative = body.front() == QLatin1Char('-');
        body.remove(0, 1);
    }
    int base = 10;
    if (body.startsWith(QLatin1Char('$'))) {
        base = 16;
        body.remove(0, 1);
    } else if (body.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        body.remove(0, 2);
    }
    if (body.isEmpty())
        return std::nullopt;
    for (QChar c : body) {
        const bool digit = base == 10 ? c.isDigit() && c.unicode() < 0x80
                                      : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = body.toLongLong(&ok, base) * (negative ? -1 : 1);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<bool> strictStrToBool(const QString &text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || text.trimmed().isEmpty())
        return std::nullopt;
    return number != 0.0;
}

QString boolToStr(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
