#pragma once

#include "comm/kanal_channel.h"
#include "readings/read_run_hooks.h"
#include "readings/reading_stored.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class KanalPool;
class ReadingWriters;
class ReadingsHost;
class ReadoutParser;

// What becomes of every finished job of the channel pool, and of the end of
// each channel session and of a whole run (`HandleKanalLog`,
// `HandleKanalReadDone`, `HandleKanalSessionDone` of the main window, which
// forwards here). A readout is stored raw, parsed by its group and reported;
// a failed reading leaves one "READ_ERROR" notification when no retry
// follows; when the last session of a run has ended with no bundle waiting
// (the pool tells so once per run), the channels' logs are cleared, the group
// list is refreshed and, once every reading of the run is stored, the
// scenario post-actions that waited run. The recent readings are posted when
// the reading that asked for it is stored (or has failed to be), never
// before. Window thread only; nothing a handler meets escapes it.
class ReadDoneController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadDoneController)

public:
    struct Services
    {
        KanalPool *pool = nullptr;
        ReadoutParser *parser = nullptr;
        ReadingWriters *writers = nullptr;   // also stores the "READ_ERROR" rows
        ReadRunHooks *runHooks = nullptr;       // automatic reading and scenarios
        RecentReadingsPoster *poster = nullptr; // web post of recent readings
        std::function<bool()> webEnabled;       // empty: IsWebEnabled
        std::function<void(const QString &, int)> logLine; // empty: AddOtoLogLine
        std::function<QDateTime()> now;                    // empty: the system clock
    };

    // The host gives the main log, the interface language, the views of
    // stored readings and the shell.
    ReadDoneController(ReadingsHost &host, Services services, QObject *parent = nullptr);
    ~ReadDoneController() override;

    // Binds the three handlers to every channel the pool starts, and the
    // pool's log lines and end of run to this controller.
    void attachToPool();

    void HandleKanalLog(IKanalChannel *sender, const QString &msg);
    void HandleKanalReadDone(IKanalChannel *sender, const TSayacKontekst &ctx, const QString &memoText,
                             bool okumaOK, const QString &sonuc);
    void HandleKanalSessionDone(IKanalChannel *sender);
    // A readout whose raw text is stored already: parsed, stored as OSF or
    // read as a contactor answer by its group, the views refreshed and recent
    // readings posted. The classic engine's job end uses it too.
    void processStoredReadout(const TSayacKontekst &ctx, const QString &memoText);

Q_SIGNALS:
    // The data folder's tree (`cxshltrvwDosya`) is to be read again.
    void fileTreeRefreshRequested();
    // A contactor answer was read: 0 "BBBBBB", 1 "ABBBBB", -1 none.
    void kontakStateRead(int state);
    // A run has ended and its follow-up work is done.
    void runEnded();

private:
    void onRunFinished();
    void storeFailedRaw(const TSayacKontekst &ctx, const QString &memoText, const QString &rawType);
    void handleOsf(const TSayacKontekst &ctx, const QString &memoText);
    void osfStoredNothing(const TSayacKontekst &ctx, const QString &kind, const QString &reason);
    void handleParse(const TSayacKontekst &ctx, const QString &memoText);
    void askForPost(const TSayacKontekst &ctx, quint64 readingId);
    // The parse, OSF store, contactor answer, views and web post of one
    // stored readout, as part of the reading `readingId`.
    void processReadout(const TSayacKontekst &ctx, const QString &memoText, quint64 readingId);
    void onReadingStored(const ReadingStored &stored);
    void post();
    void notifyReadError(const TSayacKontekst &ctx, const QString &sonuc);
    void refreshRawViews();
    void log(const QString &text) const;
    QDateTime now() const;

    ReadingsHost &m_host;
    Services m_services;
    // Readings whose rows the web post waits for.
    QSet<quint64> m_postWhenStored;
};
