/*
 * Opens, uses and closes one non-blocking TCP socket, with waits bounded by a deadline. connectTo
 * sets m_fd only once a connect has succeeded; send and waitForData then work on it, and -1 means
 * there is no connection. After the name lookup, waiting goes through pollWithWake, whose result
 * code decides what the caller throws or returns. Nothing here clears m_stop or reads m_wakeFd, so
 * a stop stays in force for the rest of the object's life.
 */
#include "comm/tcp_byte_link.h"

#include "comm/host_lookup.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {
QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Polls fd for events together with the wake descriptor. Returns 1 when fd is
// ready, 0 on time-out, -1 when woken (stop), -2 on a poll error.
int pollWithWake(int fd, short events, int wakeFd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so a signal that interrupts the poll does not lengthen the wait: with 500 ms
    // asked and a signal after 200 ms, the next round polls for the remaining 300 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
        // pause passes fd -1 and then waits on the wake descriptor alone.
        const int count = fd >= 0 ? 2 : 1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped at 0 because poll takes a negative time-out as "wait for ever".
        const int wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        const int rc = ::poll(fds, count, wait);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return -2;
        }
        // Looked at before the socket, so a stop wins when both are ready in the same poll.
        if (fds[0].revents)
            return -1;
        if (rc == 0)
            return 0;
        // POLLERR and POLLHUP count as ready too; the caller's next socket call then brings out
        // the actual error.
        if (count == 2 && fds[1].revents)
            return 1;
    }
}
} // namespace

TcpByteLink::TcpByteLink()
    : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

TcpByteLink::~TcpByteLink()
{
    disconnect();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TcpByteLink::requestStop()
{
    // The flag is set before the wake, so a thread that wakes up already sees the stop.
    m_stop.store(true);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void TcpByteLink::connectTo(const QString &host, int port, int timeoutMs)
{
    disconnect();
    if (port < 1 || port > 65535)
        throw IecLinkError(QStringLiteral("gecersiz TCP portu %1 (1..65535)").arg(port));
    // One deadline for the name lookup and every address together.
    using Clock = std::chrono::steady_clock;
    // With 5000 ms given and 2000 ms spent on the lookup, 3000 ms are left for all addresses; a
    // first address that never answers can use them up.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    HostLookup::Result lookup = HostLookup::resolve(host, port, deadline, m_wakeFd);
    switch (lookup.outcome) {
    case HostLookup::Outcome::Found:
        break;
    case HostLookup::Outcome::Stopped:
        throw IecLinkError(QStringLiteral("baglanti durduruldu"));
    case HostLookup::Outcome::TimedOut:
    case HostLookup::Outcome::Failed:
        throw IecLinkError(lookup.error);
    }
    QString lastError = QStringLiteral("adres yok");
    for (addrinfo *ai = lookup.addresses.get(); ai; ai = ai->ai_next) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            lastError = errnoText(ETIMEDOUT);
            break;
        }
        // Non-blocking, so connect returns with EINPROGRESS and the waiting is left to
        // pollWithWake.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errnoText(errno);
            continue;
        }
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            const int ready = pollWithWake(fd, POLLOUT, m_wakeFd, static_cast<int>(left));
            if (ready == 1) {
                // Writable only means that the attempt has ended; SO_ERROR tells how. Its value
                // goes into errno, where the shared failure path below the branches reads it.
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                rc = soError == 0 ? 0 : -1;
                errno = soError;
            } else if (ready == 0) {
                rc = -1;
                errno = ETIMEDOUT;
            } else {
                ::close(fd);
                throw IecLinkError(QStringLiteral("baglanti durduruldu"));
            }
        }
        if (rc == 0) {
            // Small frames go out at once instead of being held back to be joined with later ones.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fd = fd;
            return;
        }
        lastError = errnoText(errno);
        ::close(fd);
    }
    throw IecLinkError(lastError);
}

void TcpByteLink::send(const QByteArray &bytes)
{
    if (m_fd < 0)
        throw IecLinkError(QStringLiteral("Not connected."));
    // The kernel may take only part of the frame, so the loop goes on from the first unsent byte.
    // A throw can therefore leave a frame partly sent, with the socket still open.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The 20 seconds hold for one wait, not for the whole frame; each bit of progress
            // allows a new wait.
            const int ready = pollWithWake(m_fd, POLLOUT, m_wakeFd, 20000);
            if (ready == 1)
                continue;
            if (ready == -1)
                throw IecLinkError(QStringLiteral("durduruldu"));
            throw IecLinkError(QStringLiteral("yazma zaman asimi"));
        }
        throw IecLinkError(errnoText(errno));
    }
}

IecByteLink::Wait TcpByteLink::waitForData(int timeoutMs, QByteArray &out, QString &error)
{
    if (m_stop.load())
        return Wait::Stopped;
    if (m_fd < 0) {
        error = QStringLiteral("Not connected.");
        return Wait::Error;
    }
    const int ready = pollWithWake(m_fd, POLLIN, m_wakeFd, timeoutMs);
    if (ready == -1)
        return Wait::Stopped;
    if (ready == 0)
        return Wait::Timeout;
    if (ready == -2) {
        error = errnoText(errno);
        return Wait::Error;
    }
    char chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n > 0) {
        // Appended, so what the caller already had in out stays. Bytes beyond one chunk wait in
        // the kernel for the next call.
        out.append(chunk, n);
        return Wait::Data;
    }
    if (n == 0) {
        error = QStringLiteral("Connection closed gracefully.");
        disconnect();
        return Wait::Error;
    }
    // The poll reported the socket ready but no bytes came: out is unchanged, and the caller must
    // accept Data without new bytes.
    if (errno == EAGAIN || errno == EINTR)
        return Wait::Data;
    // Taken before disconnect, whose system calls may overwrite errno.
    error = errnoText(errno);
    disconnect();
    return Wait::Error;
}

void TcpByteLink::disconnect()
{
    // Repeated calls do nothing, which lets the destructor and connectTo call this without
    // checking first.
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_fd = -1;
    }
}

void TcpByteLink::pause(int ms)
{
    if (ms > 0 && !m_stop.load())
        pollWithWake(-1, 0, m_wakeFd, ms);
}
