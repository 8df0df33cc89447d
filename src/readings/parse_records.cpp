#include "readings/parse_records.h"

#include "util/text_helpers.h"

#include <QVarLengthArray>

namespace {

const QString kStar = QStringLiteral("*");
const QString kAmp = QStringLiteral("&");

QString field(const QString &line, int n)
{
    return TextBetweenNth(line, u'(', u')', n);
}

} // namespace

SPars splitSPars(const QString &line)
{
    SPars p;
    p.A = TextBeforeChar(line, QStringLiteral("("));
    p.A1 = TextBeforeEitherChar(p.A, kStar, kAmp);
    p.A1a = TextBeforeChar(p.A, QStringLiteral("-"));
    p.A1b = TextBetweenNth(p.A, u'-', u':', 1);
    p.A2 = TextAfterEitherChar(p.A, kStar, kAmp);
    // A history address (with "*" or "&") or a short one (neither "-" nor
    // ":") takes the code between ":" and the suffix; a current long
    // address takes what follows its ":".
    if (HasEitherCharFrom(p.A, u'*', u'&', 1) || !HasEitherCharFrom(p.A, u'-', u':', 1))
        p.A1c = TextBetweenNthAlt(p.A, u':', u'*', u'&', 1);
    else
        p.A1c = TextAfterChar(p.A2, QStringLiteral(":"));
    p.B = field(line, 1);
    p.B1 = TextBeforeEitherChar(p.B, kStar, kAmp);
    p.B2 = TextAfterEitherChar(p.B, kStar, kAmp);
    p.C = field(line, 2);
    p.D = field(line, 3);
    return p;
}

void bracketFieldViews(QStringView line, int count, FieldViews &fields)
{
    QVarLengthArray<qsizetype, 64> opens;
    QVarLengthArray<qsizetype, 64> closes;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c.isNull())
            break;
        if (c == u'(' && opens.size() < count)
            opens.append(i);
        else if (c == u')' && closes.size() < count)
            closes.append(i);
    }
    fields.clear();
    for (qsizetype n = 0; n < count; ++n) {
        const bool found = n < opens.size() && n < closes.size() && closes[n] > opens[n];
        fields.append(found ? line.mid(opens[n] + 1, closes[n] - opens[n] - 1) : QStringView());
    }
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
