/*
 * Turns a JSON value into compact ASCII text by walking it recursively and appending to one shared
 * string. toJsonText starts the walk in append, which picks the form by value type, calls itself
 * for array elements and object members, and hands strings and keys to appendEscaped and floating
 * numbers to appendNumber. jsonString goes the other way for one text, storing it as the UTF-8
 * that append later decodes again.
 */
#include "delivery/web/json_text.h"

#include <cmath>

namespace {

void appendEscaped(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'/': out += QLatin1String("\\/"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            if (unit < 32 || unit > 127)
                out += QLatin1String("\\u")
                       + QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
}

void appendNumber(QString &out, double value)
{
    // QString::number would write "nan" or "inf" here, which no JSON parser has to accept.
    if (!std::isfinite(value)) {
        out += QLatin1String("null");
        return;
    }
    out += QString::number(value, 'g', 15);
}

void append(QString &out, const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::value_t::null:
    case JsonValue::value_t::discarded:
        out += QLatin1String("null");
        break;
    case JsonValue::value_t::boolean:
        out += value.get<bool>() ? QLatin1String("true") : QLatin1String("false");
        break;
    case JsonValue::value_t::number_integer:
        // Integers do not pass through double, so a 64-bit id keeps all its digits; the 15 digits
        // of appendNumber would round a longer one.
        out += QString::number(value.get<qint64>());
        break;
    case JsonValue::value_t::number_unsigned:
        out += QString::number(value.get<quint64>());
        break;
    case JsonValue::value_t::number_float:
        appendNumber(out, value.get<double>());
        break;
    case JsonValue::value_t::string:
        appendEscaped(out, QString::fromStdString(value.get_ref<const std::string &>()));
        break;
    case JsonValue::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            append(out, element);
        }
        out += QLatin1Char(']');
        break;
    }
    case JsonValue::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            appendEscaped(out, QString::fromStdString(key));
            out += QLatin1Char(':');
            append(out, member);
        }
        out += QLatin1Char('}');
        break;
    }
    case JsonValue::value_t::binary:
        out += QLatin1String("null");
        break;
    }
}

} // namespace

JsonValue jsonString(const QString &text)
{
    return JsonValue(text.toStdString());
}

QString toJsonText(const JsonValue &value)
{
    QString out;
    append(out, value);
    return out;
}
