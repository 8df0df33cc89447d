/*
 * Drives a TCP connection through the signals of QTcpSocket: open() only starts it, and the
 * handlers set up in the constructor announce it, deliver what arrives and close it when the far
 * end goes. m_connecting tells the two kinds of error apart: during an attempt it ends in
 * connectFailed(), afterwards in notice().
 */
#include "comm/socket_link.h"

SocketLink::SocketLink(QObject *parent) : TriggerPort(parent)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_connecting = false;
        announceOpened();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { deliverReceived(m_socket.readAll()); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        Q_EMIT socketError(error);
        const QString message = QStringLiteral("%1: %2").arg(describe(), m_socket.errorString());
        setLastError(message);
        // Only a connection that never stood failed to connect; the far end
        // closing a standing one is reported by portClosed().
        if (m_connecting && !isOpen()) {
            m_connecting = false;
            Q_EMIT connectFailed(message);
            return;
        }
        Q_EMIT notice(message);
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { close(); });
}

SocketLink::~SocketLink()
{
    m_socket.abort();
}

bool SocketLink::open(const QString &host, int port, bool softwareParity)
{
    // isOpen() is true only for a standing connection; the state test also catches an attempt or a
    // closing still under way.
    if (isOpen() || m_socket.state() != QAbstractSocket::UnconnectedState)
        close();
    // Stored before the range check so that the error text names the refused target.
    m_host = host;
    m_port = port;
    // Without this check the cast to quint16 would wrap, turning 65536 into 0.
    if (port < 1 || port > 65535) {
        setLastError(QStringLiteral("%1: the port is outside 1..65535").arg(describe()));
        return false;
    }
    setSoftwareParity(softwareParity);
    // Set before connecting starts, so that an error raised during the call already counts as a
    // failed attempt.
    m_connecting = true;
    m_socket.connectToHost(host, quint16(port));
    return true;
}

bool SocketLink::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool SocketLink::isConnecting() const
{
    return m_socket.state() == QAbstractSocket::HostLookupState || m_socket.state() == QAbstractSocket::ConnectingState;
}

QString SocketLink::describe() const
{
    return QStringLiteral("TCP %1:%2").arg(m_host).arg(m_port);
}

bool SocketLink::writeDevice(const QByteArray &bytes)
{
    // Success means the socket has buffered all the bytes, not that they have arrived.
    if (m_socket.write(bytes) != bytes.size()) {
        setLastError(QStringLiteral("%1: write failed: %2").arg(describe(), m_socket.errorString()));
        return false;
    }
    return true;
}

void SocketLink::closeDevice()
{
    m_connecting = false;
    // What was just written (a break that ends the meter's programming mode)
    // leaves before the connection is dropped.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.flush();
    // flush() passes on what the system accepts without waiting; abort() discards the rest and
    // closes at once.
    m_socket.abort();
}
