/*
 * Finds the first identification by testing each position from the left. Text and received bytes
 * share the same templates and differ only in the charAt given to formAt.
 */
#include "util/iec_identification.h"

namespace {

bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The form over five characters as `charAt` gives them.
template<typename CharAt>
bool formAt(qsizetype size, qsizetype at, CharAt charAt)
{
    // The length is tested before charAt is called, so nothing is read past the end. A form cut
    // short at the end does not match until its five characters are there.
    if (at < 0 || size - at < 5 || charAt(at) != u'/')
        return false;
    return isLetter(charAt(at + 1)) && isLetter(charAt(at + 2)) && isLetter(charAt(at + 3))
        && isIdentificationBaudCharacter(charAt(at + 4));
}

template<typename Text>
qsizetype startOf(Text text)
{
    // No character ends the search: the noise before the identification may
    // hold any byte.
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (identificationFormAt(text, at))
            return at;
    }
    return -1;
}

} // namespace

bool isIdentificationBaudCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'I');
}

bool identificationFormAt(QStringView text, qsizetype at)
{
    return formAt(text.size(), at, [text](qsizetype i) { return text[i].unicode(); });
}

bool identificationFormAt(QByteArrayView received, qsizetype at)
{
    // Clearing bit 7 lets a byte 0xAF count as 0x2F, the "/".
    return formAt(received.size(), at,
                  [received](qsizetype i) { return char16_t(static_cast<unsigned char>(received[i]) & 0x7F); });
}

qsizetype identificationStart(QStringView text)
{
    return startOf(text);
}

qsizetype identificationStart(QByteArrayView received)
{
    return startOf(received);
}
