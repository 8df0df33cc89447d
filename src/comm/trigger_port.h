#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QTimer;

// A byte link that the reading channels drive by events, in place of the
// Windows port components: data triggers (a byte pattern arrived), timer
// triggers (a tick count elapsed) and the arrival event (bytes came in).
//
// For each chunk of received bytes the arrival event comes first, then one
// data-trigger event per pattern completed in that chunk, in the order in
// which the patterns ended. Patterns match across chunk boundaries. A trigger
// that a handler removes (or a port that a handler closes) fires no more,
// also for the rest of the chunk in hand; a trigger added by a handler only
// sees bytes that arrive after it was added. A data trigger stays armed
// after it fires until it is removed.
//
// A line that echoes what it is sent (a two-wire converter) does not confuse
// the triggers: received bytes that repeat the bytes just written are taken
// off before the arrival event; bytes that only begin to repeat them wait
// (two ticks at most) until they prove to be an echo or a reply. The echo is
// compared on its 7-bit form: bytes written with parity in bit 7 come back
// from a 7E1 converter without it.
//
// With software parity the link runs 8 data bits without parity and adds
// even parity in bit 7 to every byte sent and clears bit 7 of every byte
// received, which is what a 7E1 line looks like to the meter.
class TriggerPort : public QObject
{
    Q_OBJECT

public:
    using Handle = quint16;

    explicit TriggerPort(QObject *parent = nullptr);
    ~TriggerPort() override;
    Q_DISABLE_COPY_MOVE(TriggerPort)

    virtual bool isOpen() const = 0;
    // What the link is connected to, for log lines ("COM3 (/dev/ttyS2)").
    virtual QString describe() const = 0;

    // Closes the device, drops every trigger and emits portClosed() when the
    // link was open. Safe to call from any handler of this port.
    void close();

    // Sends the bytes (with parity added in software when that is on).
    // False with lastError() when the link is closed or the write failed.
    bool write(const QByteArray &bytes);

    Handle addDataTrigger(const QByteArray &pattern);
    Handle addTimerTrigger();
    // (Re)starts a timer trigger; nothing for 0 or an unknown handle.
    void setTimerTrigger(Handle handle, int ticks);
    // Nothing for 0 or an unknown handle.
    void removeTrigger(Handle handle);
    // Also forgets the bytes written, whose echo no longer counts.
    void removeAllTriggers();
    int triggerCount() const { return int(m_triggers.size()); }

    bool softwareParity() const { return m_softwareParity; }
    QString lastError() const { return m_lastError; }

    // Bytes received since the link was created (after parity).
    quint64 bytesReceived() const { return m_bytesReceived; }

Q_SIGNALS:
    void portOpened();
    void portClosed();
    // The arrival event: the bytes of one chunk, before its data triggers.
    void triggerAvail(const QByteArray &bytes);
    void triggerData(quint16 handle);
    void triggerTimer(quint16 handle);
    // Something the channel log should say once (a fallback taken, a line
    // error); never a failure of an operation, which comes back as a result.
    void notice(const QString &message);

protected:
    // Called by the device implementation with every chunk read.
    void deliverReceived(QByteArray bytes);
    // Forgets what was written (the line was closed or a job starts).
    void forgetEcho();
    void setSoftwareParity(bool on) { m_softwareParity = on; }
    void setLastError(const QString &message) { m_lastError = message; }
    // Emits portOpened() for an implementation that has just opened.
    void announceOpened();

    virtual bool writeDevice(const QByteArray &bytes) = 0;
    virtual void closeDevice() = 0;

private:
    struct Trigger
    {
        quint64 serial = 0;
        QByteArray pattern;        // empty for a timer trigger
        QByteArray tail;           // the last bytes seen, to match across chunks
        std::unique_ptr<QTimer> timer;
    };

    Handle nextHandle();
    void dispatch(const QByteArray &bytes);
    // Takes an echo of the bytes written off the front; false while the
    // bytes so far only begin to repeat them (they are then held).
    bool takeOffEcho(QByteArray &bytes);
    bool isSameTrigger(Handle handle, quint64 serial) const;

    std::map<Handle, Trigger> m_triggers;
    Handle m_lastHandle = 0;
    quint64 m_nextSerial = 1;
    QByteArray m_echoExpected;     // bytes written whose echo may still come
    QByteArray m_echoHeld;         // received bytes that so far repeat them
    std::unique_ptr<QTimer> m_echoTimer;
    bool m_softwareParity = false;
    bool m_wasOpen = false;
    QString m_lastError;
    quint64 m_bytesReceived = 0;
};
