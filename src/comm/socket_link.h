#pragma once

#include "comm/trigger_port.h"

#include <QTcpSocket>

// A TCP connection as a trigger port, on the window thread: the socket path
// of a converter that carries the meter's 7E1 characters over an 8-bit link.
// With software parity on, parity is added and stripped as on a serial line
// that cannot do 7E1 itself.
class SocketLink final : public TriggerPort
{
    Q_OBJECT

public:
    explicit SocketLink(QObject *parent = nullptr);
    ~SocketLink() override;
    Q_DISABLE_COPY_MOVE(SocketLink)

    // Starts connecting; portOpened() follows once connected, or
    // connectFailed() with the reason. False when the port is not 1..65535.
    bool open(const QString &host, int port, bool softwareParity);

    bool isOpen() const override;
    // open() was called and the connection is still being made.
    bool isConnecting() const;
    QString describe() const override;

Q_SIGNALS:
    // Any error of the socket, before what it leads to is reported.
    void socketError(QAbstractSocket::SocketError error);
    void connectFailed(const QString &message);

private:
    bool writeDevice(const QByteArray &bytes) override;
    void closeDevice() override;

    QTcpSocket m_socket;
    QString m_host;
    int m_port = 0;
    bool m_connecting = false;   // open() was called and the connection does not stand yet
};
