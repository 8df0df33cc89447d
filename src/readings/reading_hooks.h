#pragma once

#include "comm/sayac_nokta.h"
#include "readings/readout_format.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The services that the readout handling of the window thread hands its
// results to. Each is implemented by the part of the station that owns it and
// plugged in by the main window; the readout handling only calls.

// The launchers of the background writer chain. Each copies what it needs and
// returns at once; none throws for a write that fails later (its completion
// logs that).
class ReadingWriters
{
public:
    virtual ~ReadingWriters() = default;
    // One raw readout into `MeterRL` under the reading type `readType`.
    virtual void pDBWriteMeterRawAsync(const TSayacKontekst &ctx, const QString &payload,
                                       const QString &readType) = 0;
    // The periods of a load profile ("P.01", "P.02"): the cleaned lines,
    // header lines included, the period in minutes and the channel count.
    virtual void pDBWriteProfilData(int meterId, const QString &komut, const QStringList &lines,
                                    const ReadoutFormat &fmt, int intervalMin, int kanalCount) = 0;
    // The records of an event log ("P.200", "P.210", "P.211").
    virtual void pDBWriteEventData(int meterId, const QString &komut, const QStringList &lines,
                                   const ReadoutFormat &fmt) = 0;

protected:
    ReadingWriters() = default;
    ReadingWriters(const ReadingWriters &) = default;
    ReadingWriters &operator=(const ReadingWriters &) = default;
};

// The index-table branch of the readout parser ("TABLO", "TABLO3"), with its
// own sheet and hand-over to the index-table writer. It logs its own errors
// and never throws.
class IndexReadoutParser
{
public:
    virtual ~IndexReadoutParser() = default;
    virtual void parseIndexReadout(const QString &raw, const TSayacKontekst &ctx) = 0;

protected:
    IndexReadoutParser() = default;
    IndexReadoutParser(const IndexReadoutParser &) = default;
    IndexReadoutParser &operator=(const IndexReadoutParser &) = default;
};

// Writes one `ReadNotification` row; never throws.
class ReadNotificationSink
{
public:
    virtual ~ReadNotificationSink() = default;
    virtual void AddReadNotification(const QString &notificationType, const QString &severity,
                                     const QString &source, const QString &message, int meterId,
                                     const QDateTime &systemAt, const QDateTime &meterAt) = 0;

protected:
    ReadNotificationSink() = default;
    ReadNotificationSink(const ReadNotificationSink &) = default;
    ReadNotificationSink &operator=(const ReadNotificationSink &) = default;
};

// Asks the desktop to open a produced file or folder; reports nothing.
class FileOpener
{
public:
    virtual ~FileOpener() = default;
    virtual void acKlzExecute(const QString &path) = 0;

protected:
    FileOpener() = default;
    FileOpener(const FileOpener &) = default;
    FileOpener &operator=(const FileOpener &) = default;
};
