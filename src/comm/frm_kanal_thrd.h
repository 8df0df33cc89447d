#pragma once

#include "comm/kanal_channel.h"
#include "comm/kanal_job.h"
#include "comm/kanal_panel_state.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class TIECTCPThread;

// The TCP-only reading channel: serves one "TCP@address:port" key, runs every
// job of its queue in a TIECTCPThread of its own, retries failed jobs and
// reports each attempt and the end of its session to the pool. The logic of
// the channel panel; a widget shows its texts through the signals. Window
// thread only.
class TfrmKanalThrd final : public QObject, public IKanalChannel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmKanalThrd)

public:
    // Pauses and waits of the channel. timeScale shrinks every pause (the
    // pause before the next job, the reopen pause, the exchange's own pauses);
    // the log lines keep their nominal values. Tests shrink it.
    struct Timing
    {
        double timeScale = 1.0;
        int connectTimeoutMs = 10000;
        int readTimeoutMs = 20000;
    };

    explicit TfrmKanalThrd(QObject *parent = nullptr);
    ~TfrmKanalThrd() override;

    void setTiming(const Timing &timing) { m_timing = timing; }

    // IKanalChannel
    void AddToQueue(PSayacNokta item) override;
    void ClearQueue() override;
    void StartSession() override;
    void StopSession() override;
    bool IsIdle() const override;
    std::int32_t QueueCount() const override;
    void ISetDil(std::int32_t value) override { m_dil = value; }
    void ISetKanalAd(const QString &value) override;
    QString IGetKanalAd() const override { return m_kanalAd; }
    void ISetOnLog(TKanalLogEvent value) override { m_onLog = std::move(value); }
    void ISetOnReadDone(TKanalReadDoneEvent value) override { m_onReadDone = std::move(value); }
    void ISetOnSessionDone(TKanalSessionDone value) override { m_onSessionDone = std::move(value); }
    void IClearLogs() override;
    void ISetUseIndyTCP(bool) override {}
    void ISetOperationTimeoutMs(std::int32_t value) override;
    void ISetVisible(bool value) override;

    // What the panel shows.
    std::int32_t dil() const { return m_dil; }
    std::int32_t operationTimeoutMs() const { return m_operationTimeoutMs; }
    KanalPanelState *panelState() override { return &m_panel; }
    QString durum() const { return m_panel.durum(); }
    bool durumActive() const { return m_panel.durumActive(); }
    QString sayacAd() const { return m_panel.sayacAd(); }
    QString tcpDurum() const { return m_panel.connectionState(); }
    QString memoLog() const { return m_panel.memo(); }
    QStringList logLines() const { return m_panel.logLines(); }
    bool isVisible() const { return m_panel.isVisible(); }
    bool workerRunning() const { return m_worker != nullptr; }

private:
    void AddLog(const QString &msg);
    void addLogLineUnfiltered(const QString &line);
    void SetDurum(const QString &text, bool active);
    void setSayacAd(const QString &text);
    void setTcpDurum(const QString &text);
    void setMemoLog(const QString &text);
    void LoadNextJob();
    void ArmOperationTimer();
    void OnOperationTimeout();
    void OnNextReadTimer();
    void StartTCPThread();
    void TCPThreadLog(std::uint64_t workerId, const QString &msg);
    // The text a worker read, and whether it holds a whole readout
    // (`IsReadoutComplete`, worked out on the worker's thread).
    struct WorkerReadout
    {
        QString text;
        bool complete = false;
    };
    void TCPThreadDone(std::uint64_t workerId, const WorkerReadout &readout, bool okumaOK, const QString &sonuc);
    void FinishJob();
    void AbandonWorker();
    void endSession();
    void failSession(const QString &logLine, const QString &durum);
    int scaled(int ms) const;

    KanalJobQueue m_queue;
    KanalCurrentJob m_current;
    bool m_hasCurrent = false;
    QString m_s;              // raw text of the finished job
    bool m_readoutComplete = false; // m_s holds a whole readout
    bool m_inPSon = false;
    std::int32_t m_operationTimeoutMs = kDefaultOperationTimeoutMs;
    QTimer m_operationTimeoutTimer;
    QTimer m_nextReadTimer;
    std::int32_t m_dil = 0;
    QString m_kanalAd = QStringLiteral("Kanal");
    TKanalLogEvent m_onLog;
    TKanalReadDoneEvent m_onReadDone;
    TKanalSessionDone m_onSessionDone;
    Timing m_timing;

    std::unique_ptr<TIECTCPThread> m_worker;   // the running worker
    std::uint64_t m_workerId = 0;              // id of the running worker, 0 = none
    std::uint64_t m_nextWorkerId = 0;

    KanalPanelState m_panel;
};
