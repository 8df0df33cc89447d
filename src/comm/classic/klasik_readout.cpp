/*
 * Judges and labels raw meter readouts with stateless rules: groups are matched by exact,
 * case-sensitive name, a text is tested for completeness inside its control characters, and a baud
 * letter is turned into a rate.
 */
#include "comm/classic/klasik_readout.h"

#include <array>

namespace KlasikReadout {

namespace {

// "(ERROR)" in any case, without an upper-case copy of a text of megabytes.
bool containsErrorInAnyCase(QByteArrayView body)
{
    static constexpr QByteArrayView kError("(ERROR)");
    // Jumps from one "(" to the next and compares seven bytes there; the size test ends the loop
    // before sliced() could reach past the end.
    for (qsizetype at = body.indexOf('('); at >= 0 && at + kError.size() <= body.size(); at = body.indexOf('(', at + 1)) {
        if (body.sliced(at, kError.size()).compare(kError, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isTableGroup(const QString &grup)
{
    return grup == u"TABLO" || grup == u"TABLO3" || grup == u"SERVIS";
}

bool isLongReadGroup(const QString &grup)
{
    return grup == u"OSF" || grup == u"PROFIL" || grup == u"LOG";
}

bool IsReadoutComplete(QByteArrayView text, bool requireBang)
{
    const qsizetype e = text.lastIndexOf('\x03');
    if (e < 0)
        return false;
    const qsizetype b = text.lastIndexOf('\x02');
    // An STX behind the last ETX is ignored: "A(1)" ETX STX "B" gives the body "A(1)".
    const QByteArrayView body = b >= 0 && b < e ? text.sliced(b + 1, e - b - 1) : text.first(e);
    if (body.trimmed().isEmpty() || containsErrorInAnyCase(body))
        return false;
    if (!body.contains('(') || !body.contains(')'))
        return false;
    return !requireBang || body.contains('!');
}

QString rTypeOf(const QString &grup, const QString &komut)
{
    if (grup == u"OSF" || grup == u"TABLO" || grup == u"TABLO3" || grup == u"SERVIS")
        return grup;
    if (grup == u"PROFIL" || grup == u"LOG")
        return komut;
    if (grup == u"KOMUTOKU")
        return QStringLiteral("KOMUTOKUMA");
    return {};
}

int baudOfLetter(char letter, int keep)
{
    static constexpr std::array<int, 10> kRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // Keeps the index within the ten rates: '5' gives 9600, 'A' gives back keep.
    if (letter < '0' || letter > '9')
        return keep;
    return kRates.at(size_t(letter - '0'));
}

} // namespace KlasikReadout
