#pragma once

#include "delivery/web/json_text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The JSON bodies of stored readings as the web service takes them. Members
// keep the order written here; "sent_at" is the time given, so a body is the
// same for the same inputs.

// ISO 8601 local time with milliseconds and the offset of that instant from
// UTC: "2024-05-01T12:30:15.250+03:00", or "...Z" when the offset is zero.
QString isoLocalTimeText(const QDateTime &when);

// kind|serial trimmed|yyyyMMddHHmmsszzz|extra trimmed, in lower case.
QString MakeDedupeKey(const QString &Kind, const QString &Serial, const QDateTime &Date,
                      const QString &Extra);

// A reading or load-profile body inside {"WebPostRowData": body}.
JsonValue wrapRowData(JsonValue body);

// One row of `MeterData`, for "/api/delphi/reading". A channel is null when
// `ChannelNulls` has its position set (or its value is not finite).
JsonValue readingBody(const QString &SerialNo, const QDateTime &ReadDate, const QList<double> &Channels,
                      int MeterId, int ScenarioId, const QStringList &ChannelNames,
                      const QList<bool> &ChannelNulls, const QDateTime &sentAt);

// One profile record of `OsfData` ("OSF") or `MeterDataExt`, for
// "/api/delphi/load-profile". A flag missing from `PeriodNulls` counts as
// not null.
JsonValue loadProfileBody(const QString &SerialNo, const QDateTime &ProfileDate,
                          const QList<QList<double>> &Periods, int MeterId, int ScenarioId,
                          const QStringList &ChannelNames, const QString &ProfileNumber,
                          const QList<QList<bool>> &PeriodNulls, const QDateTime &sentAt);

// One row of `MeterEvent`, for "/api/delphi/events".
JsonValue eventBody(const QString &SerialNo, const QDateTime &EventDate, const QString &EventType,
                    const QString &EventCode, const QString &Description, int MeterId, int ScenarioId,
                    const QDateTime &sentAt);

// One index value of `MeterTable`, for "/api/delphi/obis-snapshot"; the
// values go as the texts they were read as.
JsonValue obisSnapshotBody(const QString &SerialNo, const QDateTime &MeterDate, const QString &ObisCode,
                           const QString &HistoriID, const QString &Val1, const QString &Exponent,
                           const QString &Description, int MeterId, int ScenarioId,
                           const QString &ObisGroup, const QDateTime &sentAt);

// One raw readout of `MeterRL`, for "/api/delphi/readout"; it has no "sent_at".
JsonValue readoutBody(const QString &SerialNo, const QDateTime &ReadDate, const QString &ReadType,
                      const QString &ReadoutText, qint64 SourceRecordId, int MeterId, int ScenarioId);
