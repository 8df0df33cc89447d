#include "comm/classic/klasik_readout.h"

#include <array>

namespace KlasikReadout {

bool isTableGroup(const QString &grup)
{
    return grup == u"TABLO" || grup == u"TABLO3" || grup == u"SERVIS";
}

bool isLongReadGroup(const QString &grup)
{
    return grup == u"OSF" || grup == u"PROFIL" || grup == u"LOG";
}

bool IsReadoutComplete(const QByteArray &text, bool requireBang)
{
    const qsizetype e = text.lastIndexOf('\x03');
    if (e < 0)
        return false;
    const qsizetype b = text.lastIndexOf('\x02');
    const QByteArray body = b >= 0 && b < e ? text.mid(b + 1, e - b - 1) : text.left(e);
    if (body.trimmed().isEmpty() || body.toUpper().contains("(ERROR)"))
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
    if (letter < '0' || letter > '9')
        return keep;
    return kRates.at(size_t(letter - '0'));
}

} // namespace KlasikReadout
