#include "util/iec_identification.h"

namespace {

bool isFrameCharacter(QChar c)
{
    return c == QChar(0x01) || c == QChar(0x02) || c == QChar(0x1A);
}

bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The form over five characters as `charAt` gives them.
template<typename CharAt>
bool formAt(qsizetype size, qsizetype at, CharAt charAt)
{
    if (at < 0 || size - at < 5 || charAt(at) != u'/')
        return false;
    const char16_t baud = charAt(at + 4);
    return isLetter(charAt(at + 1)) && isLetter(charAt(at + 2)) && isLetter(charAt(at + 3)) && baud > 0x20
        && baud < 0x7F;
}

} // namespace

bool identificationFormAt(QStringView text, qsizetype at)
{
    return formAt(text.size(), at, [text](qsizetype i) { return text[i].unicode(); });
}

bool identificationFormAt(QByteArrayView received, qsizetype at)
{
    return formAt(received.size(), at,
                  [received](qsizetype i) { return char16_t(static_cast<unsigned char>(received[i]) & 0x7F); });
}

qsizetype identificationStart(QStringView text)
{
    for (qsizetype at = 0; at < text.size() && !isFrameCharacter(text[at]); ++at) {
        if (identificationFormAt(text, at))
            return at;
    }
    return -1;
}
