#pragma once

#include "comm/iec_exchange.h"
#include "comm/tcp_byte_link.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// One TCP job on a worker thread of its own: connect, run one exchange, hand
// the raw text, the success flag and the result words back, end. Its owner
// starts it and may terminate it from the window thread at any moment (the
// name lookup and the socket waits break at once). An owner on the window
// thread lets go of it with release(), never by joining it there. The thread
// comes from the process's parked threads (comm/parked_threads.h), so a
// channel's next job does not create or join a thread on the window thread.
class TIECTCPThread final
{
public:
    struct Params
    {
        QString Ipno;
        int Ipport = 0;
        IecJobTexts job;
        int ConnectTimeoutMs = 10000;
        int ReadTimeoutMs = 20000;
        double pauseScale = 1.0;
    };
    // Both are called on the worker thread; the owner forwards them to its
    // own thread. Done is called exactly once unless the worker was terminated.
    using DoneFn = std::function<void(const QByteArray &data, bool okumaOK, const QString &sonuc)>;
    using LogFn = std::function<void(const QString &msg)>;

    TIECTCPThread(Params params, DoneFn onDone, LogFn onLog);
    ~TIECTCPThread(); // terminates and waits for a started body to return
    TIECTCPThread(const TIECTCPThread &) = delete;
    TIECTCPThread &operator=(const TIECTCPThread &) = delete;

    // Throws std::system_error when no thread can be had.
    void start();
    // Any thread: no more log lines or completion from now on; the link's
    // waits end at once.
    void Terminate();
    // The body has returned (or was never started); join() will not block.
    bool isFinished() const;
    // Waits until a started body has returned.
    void join();

    // Terminates the worker and lets it go without waiting on the calling
    // thread: a worker whose body has returned is deleted at once, one still
    // running deletes itself when its body returns.
    static void release(std::unique_ptr<TIECTCPThread> worker);

    // Size above which the raw text earns a warning line.
    static qsizetype sizeWarningLimit(const QString &grup);

private:
    void Execute();
    void Log(const QString &msg);
    void CallDone(const QByteArray &data, bool okumaOK, const QString &sonuc);

    // Whether the body has returned and whether the worker was let go while
    // it ran; shared with the body, which may outlive the worker's owner.
    struct BodyEnd;

    Params m_params;
    DoneFn m_onDone;
    LogFn m_onLog;
    TcpByteLink m_link;
    std::atomic<bool> m_terminated{false};
    std::shared_ptr<BodyEnd> m_end;
};
