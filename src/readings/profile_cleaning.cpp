#include "readings/profile_cleaning.h"

#include "readings/readout_cleaning.h"
#include "util/text_helpers.h"

namespace {

const QChar kStx(0x02);
const QChar kEtx(0x03);
const QChar kAck(0x06);
const QChar kSub(0x1A);

QString joinLines(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

QStringList cleanProfileReadout(const QString &raw)
{
    QStringList lines = splitReadoutLines(raw);
    if (lines.isEmpty())
        return {};

    QString text = joinLines(lines);
    const QString ident = TextBetweenChars(text, u'/', u'P');
    if (!ident.isEmpty())
        text.remove(ident);
    lines = splitReadoutLines(trimControls(text));

    text = joinLines(lines);
    text.replace(kSub, kStx);
    lines = splitReadoutLines(trimControls(text));

    text = joinLines(lines);
    const QString request = QStringLiteral("/P0") + kStx + QStringLiteral("()") + kEtx + u'`' + kAck + kStx;
    text.remove(request);
    return splitReadoutLines(trimControls(text));
}
