#pragma once

#include "comm/kanal_channel.h"
#include "readings/read_run_hooks.h"
#include "readings/reading_hooks.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class DmConnection;
class KanalPool;
class ReadoutParser;

// What becomes of every finished job of the channel pool, and of the end of
// each channel session and of a whole run (`HandleKanalLog`,
// `HandleKanalReadDone`, `HandleKanalSessionDone` of the main window, which
// forwards here). A readout is stored raw, parsed by its group and reported;
// a failed reading leaves one "READ_ERROR" notification when no retry
// follows; when the last session of a run has ended with no bundle waiting
// (the pool tells so once per run), the scenario post-actions that waited
// run, the channels' logs are cleared and the group list is refreshed.
// Window thread only; nothing a handler meets escapes it.
class ReadDoneController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadDoneController)

public:
    struct Services
    {
        KanalPool *pool = nullptr;
        ReadoutParser *parser = nullptr;
        ReadingWriters *writers = nullptr;
        ReadNotificationSink *notifications = nullptr;
        FileOpener *opener = nullptr;
        DmConnection *connection = nullptr;    // conQDB1, for the OSF store and sheets
        ReadRunHooks *runHooks = nullptr;      // automatic reading and scenarios
        RecentReadingsPoster *poster = nullptr; // web post of recent readings
        std::function<bool()> webEnabled;       // empty: IsWebEnabled
        std::function<void(const QString &)> log;           // empty: AddOtoLog
        std::function<void(const QString &, int)> logLine;  // empty: AddOtoLogLine
        std::function<QDateTime()> now;                     // empty: the system clock
    };

    explicit ReadDoneController(Services services, QObject *parent = nullptr);
    ~ReadDoneController() override;

    // Binds the three handlers to every channel the pool starts, and the
    // pool's log lines and end of run to this controller.
    void attachToPool();

    void setLanguage(int lang) { m_lang = lang; }
    // The meter shown on the data-inspection tab (`FVeriMeterId`), 0 for none.
    void setVeriMeterId(int meterId) { m_veriMeterId = meterId; }

    void HandleKanalLog(IKanalChannel *sender, const QString &msg);
    void HandleKanalReadDone(IKanalChannel *sender, const TSayacKontekst &ctx, const QString &memoText,
                             bool okumaOK, const QString &sonuc);
    void HandleKanalSessionDone(IKanalChannel *sender);

Q_SIGNALS:
    // The raw-readout grid (`Q1`) and the data folder's tree are to be refreshed.
    void rawViewsRefreshRequested();
    // The data-inspection tab is to show this meter again (`ShowVeriMeter`).
    void veriMeterRefreshRequested(int meterId);
    // A contactor answer was read: 0 "BBBBBB", 1 "ABBBBB", -1 none.
    void kontakStateRead(int state);
    // A run has ended and its follow-up work is done.
    void runEnded();

private:
    void onRunFinished();
    void storeFailedRaw(const TSayacKontekst &ctx, const QString &memoText, const QString &rawType);
    void handleOsf(const TSayacKontekst &ctx, const QString &memoText);
    void handleParse(const TSayacKontekst &ctx, const QString &memoText);
    void postRecentReadings(const TSayacKontekst &ctx);
    void notifyReadError(const TSayacKontekst &ctx, const QString &sonuc);
    void log(const QString &text) const;
    QDateTime now() const;

    Services m_services;
    int m_lang = 0;
    int m_veriMeterId = 0;
};
