#include "util/iec_identification.h"

namespace {

bool isFrameCharacter(QChar c)
{
    return c == QChar(0x01) || c == QChar(0x02) || c == QChar(0x1A);
}

bool isLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// "/", three letters and a printable baud character at `at`.
bool identificationAt(QStringView text, qsizetype at)
{
    if (text.size() - at < 5)
        return false;
    const char16_t baud = text[at + 4].unicode();
    return isLetter(text[at + 1]) && isLetter(text[at + 2]) && isLetter(text[at + 3]) && baud > 0x20 && baud < 0x7F;
}

} // namespace

qsizetype identificationStart(QStringView text)
{
    for (qsizetype at = 0; at < text.size() && !isFrameCharacter(text[at]); ++at) {
        if (text[at] == u'/' && identificationAt(text, at))
            return at;
    }
    return -1;
}
