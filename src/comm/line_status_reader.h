#pragma once

#include "comm/line_lights.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <optional>

// What a serial port tells about its line: the modem lines (TIOCMGET bits)
// and the driver's line-event counts (TIOCGICOUNT); each is none when the
// device cannot tell it (a pseudo-terminal has neither).
struct LineStatus
{
    std::optional<int> modemBits;
    std::optional<LineCounters> counters;
};

// Asks the device behind `fd` for its line status. A UART or a
// pseudo-terminal answers at once; a USB serial adapter (the RS-485
// converters and optical heads) answers each question with a request to the
// adapter that can take up to its time-out of seconds: never call it on the
// window thread.
LineStatus readLineStatus(int fd);

using LineStatusQuery = std::function<LineStatus(int fd)>;

// Asks a serial port for its line status on a thread of its own and hands
// the answer back on the owner's thread (lineStatusRead). One question at a
// time. The thread starts with the first question and is joined when the
// reader goes.
class LineStatusReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineStatusReader)

public:
    explicit LineStatusReader(QObject *parent = nullptr);
    ~LineStatusReader() override;

    // The question asked (readLineStatus unless a test gives another).
    void setQuery(LineStatusQuery query);
    // Takes `fd`, a duplicate of the port's descriptor, and closes it once
    // the answer is in (a port closed meanwhile is let go then). While a
    // question is out it is closed at once and nothing is asked: false.
    bool ask(int fd, quint64 ticket);
    bool asking() const { return m_asking; }

Q_SIGNALS:
    // The answer to the question asked with `ticket`.
    void lineStatusRead(quint64 ticket, const LineStatus &status);

private:
    QThread m_thread;
    QObject *m_worker; // lives on m_thread
    LineStatusQuery m_query;
    bool m_asking = false;
};
