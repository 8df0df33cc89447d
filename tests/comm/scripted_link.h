#pragma once

#include "comm/iec_byte_link.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>

// A byte link driven by a script: every frame sent is recorded and handed to
// the responder, whose answer becomes the next arrivals (one chunk per wait).
// A wait with nothing queued ends as a time-out at once, or with an error when
// the script closed the link.
class ScriptedLink final : public IecByteLink
{
public:
    using Responder = std::function<QList<QByteArray>(const QByteArray &sent, int index)>;

    explicit ScriptedLink(Responder responder)
        : m_responder(std::move(responder))
    {
    }

    void send(const QByteArray &bytes) override
    {
        if (!m_connected)
            throw IecLinkError(QStringLiteral("Not connected."));
        sent.append(bytes);
        for (const QByteArray &chunk : m_responder(bytes, static_cast<int>(sent.size()) - 1))
            m_arrivals.push_back(chunk);
    }

    Wait waitForData(int timeoutMs, QByteArray &out, QString &error) override
    {
        waits.append(timeoutMs);
        if (stop)
            return Wait::Stopped;
        if (!m_arrivals.empty()) {
            out += m_arrivals.front();
            m_arrivals.pop_front();
            return Wait::Data;
        }
        if (closeWhenDrained || !m_connected) {
            error = QStringLiteral("Connection closed gracefully.");
            return Wait::Error;
        }
        return Wait::Timeout;
    }

    bool isConnected() const override { return m_connected; }
    void disconnect() override { m_connected = false; ++disconnects; }
    void pause(int ms) override { pauses.append(ms); }
    bool stopRequested() const override { return stop; }

    QList<QByteArray> sent;
    QList<int> waits;
    QList<int> pauses;
    int disconnects = 0;
    bool stop = false;
    bool closeWhenDrained = false;

private:
    Responder m_responder;
    std::deque<QByteArray> m_arrivals;
    bool m_connected = true;
};
