#include "readings/parse_records.h"

#include "util/text_helpers.h"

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

XPars splitXPars(const QString &line)
{
    return {field(line, 1), field(line, 2), field(line, 3), field(line, 4), field(line, 5),
            field(line, 6), field(line, 7), field(line, 8), field(line, 9), field(line, 10)};
}

TPars splitTPars(const QString &line)
{
    return {field(line, 1), field(line, 2)};
}
