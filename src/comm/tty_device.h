#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

// A serial device opened directly with termios, for the window thread: reads
// and writes never block (the line-status questions, which can, are asked
// on another thread through a duplicate descriptor), opening takes no lock
// file (the device is locked with flock and TIOCEXCL instead, which costs no
// disk sync), and a close with output still queued lets the output drain
// before the descriptor goes.
class TtyDevice final : public QObject
{
    Q_OBJECT

public:
    enum class Framing { Bits8None, Bits7Even };

    explicit TtyDevice(QObject *parent = nullptr);
    ~TtyDevice() override;
    Q_DISABLE_COPY_MOVE(TtyDevice)

    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    QString errorString() const { return m_error; }

    // Standard rates only (50 .. 4000000).
    bool setBaudRate(int baud);
    // False when the device did not keep the framing asked for.
    bool setFraming(Framing framing);
    bool isPseudoTerminal() const;

    // A duplicate of the open descriptor, which the caller closes; -1 when
    // the device is closed. For the questions that can block: the modem
    // lines and line-event counts of a USB serial adapter are requests to
    // the adapter (up to its time-out of seconds), so they are asked on
    // another thread (see readLineStatus), never on the window thread.
    int duplicateDescriptor() const;

    // Queues the bytes; false when the device failed.
    bool write(const QByteArray &bytes);
    // Bytes not yet handed to the kernel plus bytes still in its output queue.
    qint64 pendingOutput() const;
    QByteArray readAll();

Q_SIGNALS:
    void readyRead();
    // The device went away or failed while open.
    void failed(const QString &message);

private:
    void flushWrites();
    void finishClosing(bool discard);

    int m_fd = -1;
    int m_closingFd = -1;      // closed once its output has drained
    QString m_error;
    QByteArray m_writeBuffer;
    QByteArray m_readBuffer;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_closeTimer;
    int m_closeWaits = 0;
};
