/*
 * Builds the JSON bodies for readings, load profiles, events, index values and raw readouts. Each
 * body builder writes its times through isoLocalTimeText and gets its "dedupe_key" from
 * MakeDedupeKey, fed with the parts that tell one record of its kind from another. The functions
 * keep no state and read no clock, so sending times come from the caller. Numeric channels pass
 * through channelValue, which decides between a number and null.
 */
#include "delivery/web/web_payloads.h"

#include <cmath>

namespace {

// JSON has no notation for NaN or infinity, so such a value goes out as null, just like a channel
// flagged as null. A real zero stays 0.
JsonValue channelValue(double value, bool isNull)
{
    if (isNull || !std::isfinite(value))
        return nullptr;
    return value;
}

} // namespace

QString isoLocalTimeText(const QDateTime &when)
{
    QString text = when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const int offset = when.offsetFromUtc();
    if (offset == 0)
        return text + QLatin1Char('Z');
    // The sign is taken off before the division and written once in front; otherwise both parts of
    // a negative offset would carry it. An offset of -12600 seconds gives 210 minutes, then 3 and
    // 30, and so "-03:30".
    const int minutes = std::abs(offset) / 60;
    text += offset > 0 ? QLatin1Char('+') : QLatin1Char('-');
    text += QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// Lowering the case and trimming the serial and the extra text make spelling variants of one
// record share a key. Kind "reading", serial " AB12 ", 1 May 2024 12:30:15.250 and extra "4" give
// "reading|ab12|20240501123015250|4". The kind is not trimmed, and the time is written without its
// UTC offset.
QString MakeDedupeKey(const QString &Kind, const QString &Serial, const QDateTime &Date, const QString &Extra)
{
    const QString key = Kind + QLatin1Char('|') + Serial.trimmed() + QLatin1Char('|')
                        + Date.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('|') + Extra.trimmed();
    return key.toLower();
}

JsonValue wrapRowData(JsonValue body)
{
    JsonValue wrapper = JsonValue::object();
    wrapper["WebPostRowData"] = std::move(body);
    return wrapper;
}

JsonValue readingBody(const QString &SerialNo, const QDateTime &ReadDate, const QList<double> &Channels,
                      int MeterId, int ScenarioId, const QStringList &ChannelNames,
                      const QList<bool> &ChannelNulls, const QDateTime &sentAt)
{
    JsonValue body = JsonValue::object();
    body["serial_number"] = jsonString(SerialNo);
    body["meter_id"] = MeterId;
    body["scenario_id"] = ScenarioId;
    body["reading_date"] = jsonString(isoLocalTimeText(ReadDate));
    body["source_table"] = "MeterData";
    body["profile_number"] = "P.01";
    body["sent_at"] = jsonString(isoLocalTimeText(sentAt));
    // The number of channels is part of the key, so the same reading with more channels counts as
    // another record. The sending time and the values stay out: a repeated send keeps its key.
    body["dedupe_key"] = jsonString(MakeDedupeKey(QStringLiteral("reading"), SerialNo, ReadDate,
                                                  QString::number(Channels.size())));
    body["source"] = "delphi";

    JsonValue channels = JsonValue::object();
    JsonValue meta = JsonValue::array();
    for (qsizetype i = 0; i < Channels.size(); ++i) {
        // The flag list may be shorter than the channels; a position beyond its end counts as not
        // null. The length check must come first, as it guards the access.
        const JsonValue value = channelValue(Channels[i], i < ChannelNulls.size() && ChannelNulls[i]);
        // Positions are counted from 1 in the names and in "index": Channels[0] becomes "c1" with
        // index 1.
        channels[QStringLiteral("c%1").arg(i + 1).toStdString()] = value;
        // Channels beyond the end of the name list still appear under "channels" but get no meta
        // entry; surplus names are ignored.
        if (i < ChannelNames.size()) {
            JsonValue entry = JsonValue::object();
            entry["index"] = i + 1;
            entry["name"] = jsonString(ChannelNames[i]);
            entry["value"] = value;
            meta.push_back(std::move(entry));
        }
    }
    body["channels"] = std::move(channels);
    // With no named channel the member is left out rather than sent as an empty array.
    if (!meta.empty())
        body["channel_meta"] = std::move(meta);
    return body;
}

JsonValue loadProfileBody(const QString &SerialNo, const QDateTime &ProfileDate,
                          const QList<QList<double>> &Periods, int MeterId, int ScenarioId,
                          const QStringList &ChannelNames, const QString &ProfileNumber,
                          const QList<QList<bool>> &PeriodNulls, const QDateTime &sentAt)
{
    JsonValue body = JsonValue::object();
    body["serial_number"] = jsonString(SerialNo);
    body["meter_id"] = MeterId;
    body["scenario_id"] = ScenarioId;
    body["profile_date"] = jsonString(isoLocalTimeText(ProfileDate));
    body["sent_at"] = jsonString(isoLocalTimeText(sentAt));
    // The extra part joins profile number and period count: "P.01" with 96 periods ends the key in
    // "|p.01|96". Two profiles of one meter at the same time thus stay apart.
    body["dedupe_key"] = jsonString(MakeDedupeKey(QStringLiteral("profile"), SerialNo, ProfileDate,
                                                  ProfileNumber + QLatin1Char('|') + QString::number(Periods.size())));
    body["source"] = "delphi";
    // Without a profile number the body has neither "profile_number" nor "source_table". The
    // comparison ignores case, so "osf" also selects OsfData, while the number itself is sent as
    // given.
    if (!ProfileNumber.isEmpty()) {
        body["profile_number"] = jsonString(ProfileNumber);
        body["source_table"] =
            ProfileNumber.compare(QLatin1String("OSF"), Qt::CaseInsensitive) == 0 ? "OsfData" : "MeterDataExt";
    }

    JsonValue periods = JsonValue::array();
    for (qsizetype j = 0; j < Periods.size(); ++j) {
        // A period without its own flag list gets an empty one, so its channels are null only when
        // their value is not finite.
        const QList<bool> nulls = j < PeriodNulls.size() ? PeriodNulls[j] : QList<bool>();
        JsonValue channels = JsonValue::array();
        for (qsizetype i = 0; i < Periods[j].size(); ++i)
            channels.push_back(channelValue(Periods[j][i], i < nulls.size() && nulls[i]));
        JsonValue period = JsonValue::object();
        // Periods are counted from 0, unlike the channel entries in "channel_meta" below, which
        // start at 1.
        period["index"] = j;
        period["channels"] = std::move(channels);
        periods.push_back(std::move(period));
    }
    body["periods"] = std::move(periods);

    // The names describe the channel positions shared by the periods, so they are listed once and
    // without values. Their number follows ChannelNames, not the channels present in a period.
    if (!ChannelNames.isEmpty()) {
        JsonValue meta = JsonValue::array();
        for (qsizetype i = 0; i < ChannelNames.size(); ++i) {
            JsonValue entry = JsonValue::object();
            entry["index"] = i + 1;
            entry["name"] = jsonString(ChannelNames[i]);
            meta.push_back(std::move(entry));
        }
        body["channel_meta"] = std::move(meta);
    }
    return body;
}

JsonValue eventBody(const QString &SerialNo, const QDateTime &EventDate, const QString &EventType,
                    const QString &EventCode, const QString &Description, int MeterId, int ScenarioId,
                    const QDateTime &sentAt)
{
    JsonValue body = JsonValue::object();
    body["serial_number"] = jsonString(SerialNo);
    body["meter_id"] = MeterId;
    body["scenario_id"] = ScenarioId;
    body["event_date"] = jsonString(isoLocalTimeText(EventDate));
    body["event_type"] = jsonString(EventType);
    body["event_code"] = jsonString(EventCode);
    body["source_table"] = "MeterEvent";
    body["description"] = jsonString(Description);
    body["sent_at"] = jsonString(isoLocalTimeText(sentAt));
    // Type and code separate events that a meter logged at the same instant. The description is
    // not in the key, so a changed wording alone does not make a new event.
    body["dedupe_key"] = jsonString(MakeDedupeKey(QStringLiteral("event"), SerialNo, EventDate,
                                                  EventType + QLatin1Char('|') + EventCode));
    body["source"] = "delphi";
    return body;
}

JsonValue obisSnapshotBody(const QString &SerialNo, const QDateTime &MeterDate, const QString &ObisCode,
                           const QString &HistoriID, const QString &Val1, const QString &Exponent,
                           const QString &Description, int MeterId, int ScenarioId,
                           const QString &ObisGroup, const QDateTime &sentAt)
{
    JsonValue body = JsonValue::object();
    body["serial_number"] = jsonString(SerialNo);
    body["meter_id"] = MeterId;
    body["scenario_id"] = ScenarioId;
    body["meter_datetime"] = jsonString(isoLocalTimeText(MeterDate));
    body["obis_code"] = jsonString(ObisCode);
    body["histori_id"] = jsonString(HistoriID);
    body["obis_group"] = jsonString(ObisGroup);
    body["source_table"] = "MeterTable";
    body["val1"] = jsonString(Val1);
    body["exponent"] = jsonString(Exponent);
    body["description"] = jsonString(Description);
    body["sent_at"] = jsonString(isoLocalTimeText(sentAt));
    // The index code and HistoriID tell apart the many values read at one meter time; the value
    // itself is left out, so a different Val1 keeps the same key.
    body["dedupe_key"] = jsonString(MakeDedupeKey(QStringLiteral("obis"), SerialNo, MeterDate,
                                                  ObisCode + QLatin1Char('|') + HistoriID));
    body["source"] = "delphi";
    return body;
}

JsonValue readoutBody(const QString &SerialNo, const QDateTime &ReadDate, const QString &ReadType,
                      const QString &ReadoutText, qint64 SourceRecordId, int MeterId, int ScenarioId)
{
    JsonValue body = JsonValue::object();
    body["serial_number"] = jsonString(SerialNo);
    body["source_table"] = "MeterRL";
    body["source_record_id"] = SourceRecordId;
    body["meter_id"] = MeterId;
    body["scenario_id"] = ScenarioId;
    body["reading_date"] = jsonString(isoLocalTimeText(ReadDate));
    body["rtype"] = jsonString(ReadType);
    body["readout_text"] = jsonString(ReadoutText);
    body["source"] = "delphi";
    // The source record's id keeps two readouts of one meter with the same time distinct; neither
    // the read type nor the text enters the key.
    body["dedupe_key"] = jsonString(MakeDedupeKey(QStringLiteral("readout"), SerialNo, ReadDate,
                                                  QString::number(SourceRecordId)));
    return body;
}
