/*
 * Turns the raw text fields of an event record into its time and its description. The command
 * chooses the decoder, and a date that does not parse ends the call with a ReadoutError instead of
 * a partial text.
 */
#include "readings/event_rows.h"

#include "readings/readout_error.h"
#include "readings/readout_format.h"
#include "util/iec_value_helpers.h"
#include "util/meter_decoders.h"

namespace {

QString withThirdField(const QString &text, const XPars &record)
{
    // A third field of one or two characters adds nothing; "ABC" adds "-ABC".
    return record.CC.size() > 2 ? text + u'-' + record.CC : text;
}

} // namespace

QDateTime eventTime(const XPars &record)
{
    QDateTime when;
    if (!ReadoutFormat::parser().tryReadDateTime(NormalizeIecDateTime(record.AA, QStringLiteral("DT")), when))
        throw ReadoutError(QStringLiteral("\"%1\" geçerli bir tarih değil").arg(record.AA));
    return when;
}

QString eventDescription(const QString &komut, const XPars &record, int valueCount, int lang)
{
    if (komut == u"P.211") {
        // With a value present the quality is decoded from E3, behind the six raw fields; without
        // one the event code in BB is decoded.
        if (valueCount >= 1) {
            const QStringList parts{record.E1, record.E2, record.E3, record.E4, record.E5, record.E6};
            return parts.join(u' ') + u' ' + DecodeVoltageQuality(HexToInt(record.E3), lang);
        }
        return withThirdField(DecodeVoltageEvent(HexToInt(record.BB), lang), record);
    }
    const qint64 code = HexToInt(record.BB);
    QString text = withThirdField(komut == u"P.210" ? DecodeTamperEvent(code, lang) : DecodeGridEvent(code, lang),
                                  record);
    // E5 and E6 are normalized separately, with E1 and E3, then joined by a space and read as one
    // date-time.
    if (valueCount >= 2) {
        const QString endText =
            NormalizeIecDateTime(record.E5, record.E1) + u' ' + NormalizeIecDateTime(record.E6, record.E3);
        QDateTime end;
        if (!ReadoutFormat::parser().tryReadDateTime(endText, end))
            throw ReadoutError(QStringLiteral("\"%1\" geçerli bir tarih değil").arg(endText.trimmed()));
        text += SheetTimeFormat::parser().text(end);
    }
    return text;
}
