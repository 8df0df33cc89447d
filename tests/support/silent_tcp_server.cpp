/*
 * Listens on a loopback port picked by the system and accepts on a thread of its own, keeping each
 * accepted descriptor without reading or writing. The destructor joins that thread before it walks
 * the descriptors, so their list needs no lock.
 */
#include "support/silent_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SilentTcpServer::SilentTcpServer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // When a step fails, the port stays 0 and no thread is started.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(m_listenFd, 16) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

SilentTcpServer::~SilentTcpServer()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (const int fd : m_connections)
        ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void SilentTcpServer::acceptLoop()
{
    while (!m_stop) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        // The 50 ms limit lets the loop notice m_stop when nobody connects.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        m_connections.push_back(fd);
        ++m_accepted;
    }
}
