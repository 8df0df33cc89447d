#pragma once

#include "comm/iec_byte_link.h"

#include <QString>

#include <atomic>

// A TCP connection as an IEC byte link. Its waits poll the socket together
// with a wake descriptor, so requestStop from any thread ends a connect, a
// wait or a pause at once. Apart from requestStop, one thread uses it.
class TcpByteLink final : public IecByteLink
{
public:
    TcpByteLink();
    ~TcpByteLink() override;
    TcpByteLink(const TcpByteLink &) = delete;
    TcpByteLink &operator=(const TcpByteLink &) = delete;

    // Connects within timeoutMs, which covers the name lookup and every
    // address of the host together; throws IecLinkError with the reason.
    void connectTo(const QString &host, int port, int timeoutMs);

    void send(const QByteArray &bytes) override;
    Wait waitForData(int timeoutMs, QByteArray &out, QString &error) override;
    bool isConnected() const override { return m_fd >= 0; }
    void disconnect() override;
    void pause(int ms) override;
    bool stopRequested() const override { return m_stop.load(); }

    // Any thread: ends every wait at once and makes later ones end at once.
    void requestStop();

private:
    int m_fd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
};
