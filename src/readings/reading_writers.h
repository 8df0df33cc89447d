#pragma once

#include "readings/writer_chain.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

struct TSayacKontekst;
class ReadingsHost;
class ReadNotifier;

// The launchers of the background writers and their completions. Each
// launcher copies what its writer needs and queues it on the one writer
// chain, so raw readouts, index tables, profiles and event logs reach the
// database one at a time in the order they were handed in, while the window
// thread goes on. Completions come back to the window thread: they log
// failures, refresh the views of the meter and add the summary notification.
// Window thread only.
class ReadingWriters final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadingWriters)

public:
    ReadingWriters(ReadingsHost &host, ReadNotifier &notifier, WriterSettings settings = {},
                   QObject *parent = nullptr);
    ~ReadingWriters() override;

    // The raw readout into `MeterRL` with the reading kind `readType`.
    void pDBWriteMeterRawAsync(const TSayacKontekst &ctx, const QString &payload, const QString &readType);
    // The index rows of a "TABLO"/"TABLO3" readout (its cleaned lines) into
    // `MeterTable`, the watched values into `MeterDisplay`.
    void pDBWriteTabloData(const TSayacKontekst &ctx, const QStringList &lines, const QString &brand);
    // A load profile into `MeterData` ("P.01") or `MeterDataExt`; `brand`
    // names the channels of "P.01".
    void pDBWriteProfilData(int meterId, const QString &komut, const QStringList &lines, int intervalMin,
                            int kanalCount, const QString &brand = QString());
    // An event log ("P.200", "P.210", "P.211") into `MeterEvent`.
    void pDBWriteEventData(int meterId, const QString &komut, const QStringList &lines);

    // Short writes of the windows (the watch-screen choosers' saves): `work`
    // runs in a transaction on the writer thread, in turn with the readings,
    // with the locked/busy retries of RunInWriteTransaction; `done` gets the
    // error text (empty on success) back on the window thread.
    void RunInWriteTransactionAsync(const QString &description, std::function<void(Database &)> work,
                                    std::function<void(const QString &error)> done);

    // For leaving the program: takes no more writes and lets the queued
    // ones finish within the limit; whatever is left is logged. Returns the
    // number of writes lost.
    int drain(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Blocks until the chain is idle (tests and measurements).
    bool waitUntilIdle(std::chrono::milliseconds limit) { return m_chain.waitUntilIdle(limit); }

private:
    // The parameter text of the data module's connection, empty without one.
    static QString databaseParams();
    // Shows meter `meterId` again when the inspection tab shows it; a view
    // that fails refreshes itself again at its next use.
    void refreshVeriMeter(int meterId);

    ReadingsHost &m_host;
    ReadNotifier &m_notifier;
    WriterChain m_chain;
};
