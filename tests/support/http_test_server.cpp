/*
 * A small HTTP server on the loopback address that gives scripted answers and records what it was
 * asked. One thread accepts connections and starts a thread for each; that thread reads requests
 * in turn, records each one, looks up the next answer for its path and sends it. Scripts,
 * counters, recorded requests and the list of threads are shared under one mutex. Stopping sets a
 * flag that the polling loops check about every 20 ms and wakes threads that are delaying an
 * answer.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// Port 0 lets the system pick a free port. SO_REUSEADDR lets a fixed port be bound again while
// closed connections of an earlier server still linger on it.
int bindLoopback(quint16 port = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("test server: cannot create a socket");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("test server: cannot bind 127.0.0.1");
    }
    return fd;
}

// Asks the system which port it picked, as the caller may have bound port 0, and turns it from
// network to host byte order.
quint16 boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

void sendAll(int fd, const QByteArray &data)
{
    qsizetype offset = 0;
    while (offset < data.size()) {
        // MSG_NOSIGNAL turns a client that has hung up into an error return; otherwise SIGPIPE
        // would end the whole test program.
        const ssize_t sent = ::send(fd, data.constData() + offset, static_cast<size_t>(data.size() - offset), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        offset += sent;
    }
}

} // namespace

HttpTestServer::HttpTestServer(quint16 port)
{
    m_listenFd = bindLoopback(port);
    if (::listen(m_listenFd, 16) != 0)
        throw std::runtime_error("test server: cannot listen");
    m_port = boundPort(m_listenFd);
    // Started last, when the socket listens and the port is known, so baseUrl() is usable as soon
    // as the constructor returns.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    {
        // Set under the mutex so that a thread in waitOrStop() cannot miss the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    // The accepting thread is joined first: after that no connection thread can be added, so the
    // list can be walked without the lock.
    m_acceptThread.join();
    for (std::thread &connection : m_connections)
        connection.join();
    ::close(m_listenFd);
}

QString HttpTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The port is bound to find a free one but never listened on, then released, so connecting to it
// is refused as long as no other program takes it.
quint16 HttpTestServer::refusedPort()
{
    const int fd = bindLoopback();
    const quint16 port = boundPort(fd);
    ::close(fd);
    return port;
}

void HttpTestServer::script(const QByteArray &path, QList<ScriptedAnswer> answers)
{
    std::lock_guard lock(m_mutex);
    m_scripts[path] = std::move(answers);
    // A new script for a path starts again at its first answer.
    m_served[path] = 0;
}

QList<RecordedRequest> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<RecordedRequest> HttpTestServer::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> matching;
    // requests() takes the mutex itself and returns a copy; holding the lock here as well would
    // deadlock.
    for (const RecordedRequest &request : requests())
        if (request.path == path)
            matching.append(request);
    return matching;
}

void HttpTestServer::acceptLoop()
{
    while (!m_stop) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        // The new thread may start at once, but it waits for this lock before it can record a
        // request. Finished threads stay in the list until the destructor joins them.
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

bool HttpTestServer::waitOrStop(int ms)
{
    std::unique_lock lock(m_mutex);
    // True means the server is stopping, false that the whole delay has passed. The mutex is
    // released while waiting, so other connections go on being served.
    return m_stopWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

ScriptedAnswer HttpTestServer::answerFor(const QByteArray &path)
{
    std::lock_guard lock(m_mutex);
    const auto script = m_scripts.find(path);
    if (script == m_scripts.end() || script->second.isEmpty())
        return ScriptedAnswer::withStatus(404, "Not Found");
    const int served = m_served[path]++;
    // The last answer repeats once the script is used up: with two answers, the third request has
    // served = 2, and min(2, 1) picks the second again.
    return script->second.at(std::min<qsizetype>(served, script->second.size() - 1));
}

// Reads one request from the connection; bytes after it stay in `pending`.
bool HttpTestServer::readRequest(int fd, QByteArray &pending, RecordedRequest &request)
{
    qsizetype headerEnd = -1;
    qsizetype contentLength = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (headerEnd < 0) {
            headerEnd = pending.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                // The length is looked up once, when the blank line has been found. The name and
                // its colon take 15 characters, trimming removes the carriage return, and a
                // request without the header has an empty body.
                for (const QByteArray &line : pending.left(headerEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        contentLength = line.mid(15).trimmed().toLongLong();
            }
        }
        // The 4 is the blank line's own length: with the header ending at 60 and a body of 10
        // bytes, 74 bytes must have arrived.
        if (headerEnd >= 0 && pending.size() >= headerEnd + 4 + contentLength)
            break;
        // The ten seconds run anew for each request and also bound how long a kept connection may
        // stay idle.
        if (m_stop || std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pending.append(buffer, got);
    }

    // Splitting at the line feed leaves a carriage return on each line, which trimming removes.
    // value() gives an empty string for a missing part instead of reading past the end.
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines without a name before the colon are skipped. Names are stored in lower case, so
        // tests must look them up that way.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    request.body = pending.mid(headerEnd + 4, contentLength);
    // Removes just this request, so that the start of a following one, already received, is kept
    // for the next call.
    pending.remove(0, headerEnd + 4 + contentLength);
    return true;
}

void HttpTestServer::serve(int fd)
{
    // Lives as long as the connection, as one read may bring bytes of the next request.
    QByteArray pending;
    for (;;) {
        RecordedRequest request;
        if (!readRequest(fd, pending, request))
            break;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before any delay or answer, so a client that has its answer will find its
            // request in the list, and one that gave up waiting left a trace too.
            m_requests.append(request);
        }

        const ScriptedAnswer answer = answerFor(request.path);
        if (answer.delayMs > 0 && waitOrStop(answer.delayMs))
            break;
        // The connection is dropped without a byte sent, but the request is already recorded and
        // the answer counted as served.
        if (answer.closeWithoutAnswer)
            break;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
        for (const auto &[name, value] : answer.headers)
            response += name + ": " + value + "\r\n";
        // The length tells a client on a kept connection where the body ends, since the connection
        // does not close to mark it.
        response += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(answer.body.size())
                    + (answer.keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n")
                    + answer.body;
        sendAll(fd, response);
        if (!answer.keepAlive)
            break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
