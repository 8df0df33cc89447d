#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>
#include <vector>

// A server on 127.0.0.1 that takes connections and never says a word: an
// SMTP server that never sends its greeting, a service that never answers.
// The connections stay open for as long as the object lives.
class SilentTcpServer
{
public:
    SilentTcpServer();
    ~SilentTcpServer();
    SilentTcpServer(const SilentTcpServer &) = delete;
    SilentTcpServer &operator=(const SilentTcpServer &) = delete;

    quint16 port() const { return m_port; }
    // Connections taken so far.
    int accepted() const { return m_accepted.load(); }

private:
    void acceptLoop();

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic_int m_accepted{0};
    std::atomic_bool m_stop{false};
    std::vector<int> m_connections; // the accept thread's
    std::thread m_acceptThread;
};
