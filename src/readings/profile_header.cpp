/*
 * Reads bracketed fields of a readout line into the period, the channel count and the error flag,
 * and sorts command codes into load profiles and event logs to pick folder and file names. A
 * header field that is no number falls back to 0 or 1.
 */
#include "readings/profile_header.h"

#include "platform/delphi_conversions.h"
#include "util/text_helpers.h"

namespace {

// Whether the text begins with an integer other than 0: "4x", "-3x", "03x"
// do; "0x", "-x" and the empty text do not.
bool beginsWithNonZeroNumber(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = !t.isEmpty() && (t.at(0) == u'-' || t.at(0) == u'+') ? 1 : 0;
    for (; i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9'; ++i) {
        // Leading zeros are passed over: "007x" answers at the 7, while "00x" stops at the x and
        // gives false.
        if (t.at(i) != u'0')
            return true;
    }
    return false;
}

} // namespace

ProfileHeader readProfileHeader(const QString &firstLine)
{
    ProfileHeader header;
    header.periodMin = strictStrToInt(TextBetweenNth(firstLine, u'(', u')', 3)).value_or(0);
    const QString channels = TextBetweenNth(firstLine, u'(', u')', 4);
    if (const auto n = strictStrToInt(channels)) {
        // A whole negative number is clamped, so "-3" gives 0 channels although "-3x" takes the
        // other path and gives 1.
        header.kanalCount = *n == 0 ? 1 : qMax(*n, 0);
    } else {
        header.kanalCount = beginsWithNonZeroNumber(channels) ? 1 : 0;
    }
    return header;
}

bool isErrorReply(const QString &firstLine)
{
    return TextBetweenNth(firstLine, u'(', u')', 1) == u"ERROR";
}

bool isLoadProfileKomut(const QString &komut)
{
    return komut == u"P.01" || komut == u"P.02";
}

bool isEventLogKomut(const QString &komut)
{
    return komut == u"P.200" || komut == u"P.210" || komut == u"P.211";
}

QString profileKindName(const QString &grup, const QString &komut)
{
    if (isLoadProfileKomut(komut))
        return QStringLiteral("3-PROFIL");
    if (isEventLogKomut(komut))
        return QStringLiteral("4-LOG");
    return (grup == u"PROFIL" ? QStringLiteral("3-") : QStringLiteral("4-")) + grup;
}

QString komutFileText(const QString &komut)
{
    // replace() edits in place, so it works on a copy.
    QString text = komut;
    return text.replace(u'.', u'_');
}
