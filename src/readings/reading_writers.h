#pragma once

#include "readings/read_notifications.h"
#include "readings/profile_cleaning.h"
#include "readings/reading_stored.h"
#include "readings/readout_records.h"
#include "readings/writer_chain.h"

#include "db/database.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

struct EventJob;
struct ProfileJob;
struct TSayacKontekst;
class ReadingsHost;

// The launchers of the background writers and their completions. Each
// launcher copies what its writer needs and queues it on the one writer
// chain, so raw readouts, index tables, profiles, event logs and OSF
// readouts reach the database one at a time in the order they were handed
// in, while the window thread goes on. The reading sheets are made and saved
// on a file thread of their own beside it. Completions come back to the
// window thread: they log failures, let the notifications pane follow the
// summary row (written on the writer thread after the reading's rows) and
// raise `readingStored`, on which the views of the meter are refreshed first.
// Every writer opens its connection from the database source handed in here.
// Window thread only.
class ReadingWriters final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadingWriters)

public:
    // `database` is the main database the writers open their connection
    // to; none set: nothing is written.
    ReadingWriters(ReadingsHost &host, ReadNotifier &notifier, ConnectionParams database,
                   WriterSettings settings = {}, QObject *parent = nullptr);
    ~ReadingWriters() override;

    // The writes handed in while a scope lives belong to one reading: its
    // `readingStored` carries the scope's id. Scopes do not nest.
    class ReadingScope
    {
    public:
        explicit ReadingScope(ReadingWriters *writers);
        ~ReadingScope();
        ReadingScope(const ReadingScope &) = delete;
        ReadingScope &operator=(const ReadingScope &) = delete;
        quint64 id() const { return m_id; }

    private:
        ReadingWriters *m_writers;
        quint64 m_id = 0;
    };

    // A readout whose records gave no row to store, or fewer rows than it
    // held: `reason` says so, on the window thread; nothing is stored and no
    // summary row is written for it.
    using NothingStored = std::function<void(const QString &reason)>;

    // The raw readout into `MeterRL` with the reading kind `readType`.
    void pDBWriteMeterRawAsync(const TSayacKontekst &ctx, const QString &payload, const QString &readType);
    // The index rows of a "TABLO"/"TABLO3" readout into `MeterTable`, the
    // watched values into `MeterDisplay`.
    void pDBWriteTabloData(const TSayacKontekst &ctx, const IndexRecords &records, const QString &brand);
    // The same from the readout's cleaned lines.
    void pDBWriteTabloData(const TSayacKontekst &ctx, const QStringList &lines, const QString &brand);
    // The same from a raw index readout, cleaned and split on the writer
    // thread unless its sheet has done so already; a readout without a
    // record holding a value (a readout cut short before its "!") writes
    // and announces nothing, and is told to `nothingStored`.
    void pDBWriteTabloData(const TSayacKontekst &ctx, std::shared_ptr<const IndexReadout> readout,
                           NothingStored nothingStored = {});
    // A load profile into `MeterData` ("P.01") or `MeterDataExt`; `brand`
    // names the channels of "P.01"; `trhKomut`, the date operand the job
    // sent, bounds the gaps filled with zero rows (gapFillLimitSecs).
    void pDBWriteProfilData(int meterId, const QString &komut, const QStringList &lines, int intervalMin,
                            int kanalCount, const QString &brand = QString(), const QString &trhKomut = QString());
    // The same from a raw profile readout, cleaned on the writer thread
    // unless its sheet has done so already, with the period, channel count
    // and brand its first block header gives; a readout without lines or
    // with the meter's "ERROR" reply writes and announces nothing. One whose
    // lines give no period, cannot be read as blocks (ProfileReadout::
    // Parts::unreadable) or hold a period that is not stored (cut short, or
    // without a time: ProfileResult::refused) writes nothing and is told to
    // `nothingStored`.
    void pDBWriteProfilReadout(int meterId, const QString &komut, std::shared_ptr<const ProfileReadout> readout,
                               const QString &trhKomut = QString(), NothingStored nothingStored = {});
    // An event log ("P.200", "P.210", "P.211") into `MeterEvent`.
    // `readAt` is the time a record whose own time does not read is stored
    // at; invalid: the clock when the write runs.
    void pDBWriteEventData(int meterId, const QString &komut, const QStringList &lines,
                           const QDateTime &readAt = {});
    // The same from a raw event-log readout, as for a profile: a log with a
    // line that is not stored (EventResult::refused) writes nothing.
    void pDBWriteEventReadout(int meterId, const QString &komut, std::shared_ptr<const ProfileReadout> readout,
                              const QDateTime &readAt = {}, NothingStored nothingStored = {});

    // A row of `ReadNotification` from the window thread (a reading's
    // "READ_ERROR"), inserted on the writer thread after the writes handed
    // in before it; the notifications pane follows once it is stored.
    // Dropped when `ReadNotifier::wanted` says no (a meter id of 0 or less,
    // an "INFO" row at log level 0).
    void AddReadNotificationAsync(const ReadNotificationRow &row);

    // An OSF readout: stored into `OsfData`, exported to its sheets and
    // summarised in `ReadNotification`, all on the writer thread (`now` stamps the sheets; empty: the system
    // clock); `done` gets the outcome on the window thread, before
    // `readingStored`.
    struct OsfOutcome
    {
        bool stored = false;       // the readout's rows were committed
        QDateTime firstAt;
        QDateTime lastAt;
        QStringList storeLog;      // lines of the store and the sheets: gaps left open, sheets not saved
        QString notStored;         // why the readout stored nothing; empty when stored
        QString notStoredKind;     // the class name of that failure
        QString failedStage;       // "parse" (storing) or "export"; empty: none failed
        QString failureKind;       // the failure's class name
        QString failure;           // its message
        QStringList toOpen;        // sheet files the reading asks to be opened
        bool summaryStored = false; // its "OSF_SUMMARY" row is stored
    };
    // How an OSF readout is handled: a finished reading makes its sheets
    // only when the readout was stored and leaves an "OSF_SUMMARY" row; the
    // re-parse of a stored raw readout ("Excel'e Aktar") makes the sheets
    // whether or not it was stored, and leaves no summary.
    enum class OsfRoad { Reading, Reparse };
    void storeOsfReadout(const TSayacKontekst &ctx, const QString &raw, const QDateTime &readAt,
                         std::function<QDateTime()> now, std::function<void(const OsfOutcome &)> done,
                         OsfRoad road = OsfRoad::Reading);

    // File work of a reading (its sheets) on the file thread, in turn with
    // the other file work; the completion it returns runs on the window
    // thread unless the window is closing.
    void submitFileWork(const QString &description, std::function<WriterChain::Completion()> work);

    // `done` runs on the window thread once every write handed in so far has
    // ended (committed or failed) and its completion has run.
    void afterQueuedWrites(std::function<void()> done);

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
    // Blocks until both threads are idle (tests and measurements).
    bool waitUntilIdle(std::chrono::milliseconds limit);

Q_SIGNALS:
    // A reading's rows are committed (see ReadingStored).
    void readingStored(const ReadingStored &stored);

private:
    quint64 beginReading();
    void endReading() { m_currentReading = 0; }
    // Shows the meter again on the inspection page, and the watch screen
    // after an index table; a view that fails refreshes itself at its next use.
    void refreshViews(const ReadingStored &stored);
    void announce(ReadingStored stored, quint64 readingId);
    // Queues the index rows of `ctx`'s meter; `take` yields the readout's
    // brand and records on the writer thread.
    void queueIndexTable(const TSayacKontekst &ctx, std::function<IndexReadout::Parts()> take,
                         NothingStored nothingStored = {});
    // Queue a profile or event-log job; `take`, when set, fills the job's
    // lines on the writer thread and says whether there is anything to write;
    // when not, the profile's `why` is the failure told to `nothingStored`
    // (empty: nothing to tell).
    void queueProfile(std::shared_ptr<ProfileJob> job, std::function<bool(ProfileJob &, QString &why)> take,
                      NothingStored nothingStored = {});
    void queueEvents(std::shared_ptr<EventJob> job, std::function<bool(EventJob &)> take,
                     NothingStored nothingStored = {});

    ReadingsHost &m_host;
    ReadNotifier &m_notifier;
    const ConnectionParams m_database;
    quint64 m_lastReadingId = 0;
    quint64 m_currentReading = 0;
    WriterChain m_chain;
    WriterChain m_files; // its connection is never opened
};
