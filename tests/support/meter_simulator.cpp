#include "meter_simulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kIdleResetMs = 120000; // a quiet link falls back to the start, as a meter does

int speedToBaud(speed_t s)
{
    switch (s) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}
} // namespace

MeterSimulator::MeterSimulator(MeterIdentity identity)
    : m_protocol(std::move(identity), &m_activeFaults)
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    m_startedAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
}

MeterSimulator::~MeterSimulator()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::int64_t MeterSimulator::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count()
           - m_startedAt;
}

bool MeterSimulator::sleepMs(int ms)
{
    pollfd p{m_wakeFd, POLLIN, 0};
    ::poll(&p, 1, ms);
    return !m_stop.load();
}

bool MeterSimulator::startTcp(std::uint16_t port, std::string *error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0
        || ::listen(m_listenFd, 4) < 0) {
        if (error)
            *error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { runTcp(); });
    return true;
}

bool MeterSimulator::startPty(std::string *error)
{
    m_ptyFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_ptyFd < 0 || ::grantpt(m_ptyFd) < 0 || ::unlockpt(m_ptyFd) < 0
        || ::ptsname_r(m_ptyFd, name, sizeof name) != 0) {
        if (error)
            *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_ptyPath = name;
    // Holding the terminal side open keeps the master readable between clients.
    m_ptyHoldFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_ptyHoldFd >= 0 && ::tcgetattr(m_ptyHoldFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B300);
        ::tcsetattr(m_ptyHoldFd, TCSANOW, &tio);
    }
    m_thread = std::thread([this] { runPty(); });
    return true;
}

void MeterSimulator::stop()
{
    m_stop.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto w = ::write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    for (int *fd : {&m_listenFd, &m_ptyFd, &m_ptyHoldFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void MeterSimulator::setFaults(const MeterFaults &faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

MeterFaults MeterSimulator::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void MeterSimulator::runTcp()
{
    while (!m_stop.load()) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (!(fds[1].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        {
            std::lock_guard lock(m_mutex);
            m_protocol.reset();
        }
        serve(fd, false);
        ::close(fd);
        record('C', {});
    }
}

void MeterSimulator::runPty()
{
    ++m_connections;
    serve(m_ptyFd, true);
}

void MeterSimulator::serve(int fd, bool isPty)
{
    std::int64_t lastActivity = nowMs();
    while (!m_stop.load()) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        const int rc = ::poll(fds, 2, 200);
        if (rc < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (isPty) {
            termios tio{};
            if (::tcgetattr(fd, &tio) == 0) {
                const int baud = speedToBaud(::cfgetospeed(&tio));
                if (baud != m_baud.load()) {
                    m_baud.store(baud);
                    recordBaud(baud);
                }
            }
        }
        if (rc == 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (nowMs() - lastActivity > kIdleResetMs) {
                std::lock_guard lock(m_mutex);
                m_protocol.reset();
                lastActivity = nowMs();
            }
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (isPty) { // no client on the terminal side: wait for one
                if (!sleepMs(50))
                    return;
                continue;
            }
            return;
        }
        lastActivity = nowMs();
        const std::string in(buf, static_cast<size_t>(n));
        record('R', in);
        MeterProtocol::Output out;
        {
            std::lock_guard lock(m_mutex);
            m_activeFaults = m_faults;
            out = m_protocol.feed(in);
        }
        if (!out.bytes.empty() && !sendOut(fd, isPty, out)) {
            std::lock_guard lock(m_mutex);
            m_protocol.reset();
            if (!isPty)
                return; // closed mid-message
        }
    }
}

bool MeterSimulator::sendOut(int fd, bool isPty, const MeterProtocol::Output &out)
{
    if (m_reactionMs.load() > 0 && !sleepMs(m_reactionMs.load()))
        return false;
    std::string bytes = out.bytes;
    const bool cut = out.closeAfter >= 0 && out.closeAfter < static_cast<long>(bytes.size());
    if (cut)
        bytes.resize(static_cast<size_t>(out.closeAfter));
    const size_t step = m_activeFaults.byteAtATime ? 1 : bytes.size();
    for (size_t done = 0; done < bytes.size();) {
        const size_t len = std::min(step, bytes.size() - done);
        const ssize_t n = isPty ? ::write(fd, bytes.data() + done, len)
                                : ::send(fd, bytes.data() + done, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                if (!sleepMs(1))
                    return false;
                continue;
            }
            return false;
        }
        record('T', bytes.substr(done, static_cast<size_t>(n)));
        done += static_cast<size_t>(n);
        if (m_activeFaults.byteAtATime && !sleepMs(1))
            return false;
    }
    return !cut;
}

void MeterSimulator::record(char direction, const std::string &bytes)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t at = nowMs();
    if (bytes.empty()) {
        m_log.push_back({at, direction, 0, 0});
        return;
    }
    for (const char c : bytes)
        m_log.push_back({at, direction, static_cast<std::uint8_t>(c), 0});
}

void MeterSimulator::recordBaud(int baud)
{
    std::lock_guard lock(m_mutex);
    m_log.push_back({nowMs(), 'B', 0, baud});
}

std::vector<MeterSimulator::LogEntry> MeterSimulator::byteLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::string MeterSimulator::byteLogText() const
{
    std::string text;
    char line[64];
    for (const LogEntry &e : byteLog()) {
        if (e.direction == 'B')
            std::snprintf(line, sizeof line, "+%lld B %d\n", static_cast<long long>(e.atMs), e.baud);
        else if (e.direction == 'C')
            std::snprintf(line, sizeof line, "+%lld C\n", static_cast<long long>(e.atMs));
        else
            std::snprintf(line, sizeof line, "+%lld %c %02X\n", static_cast<long long>(e.atMs), e.direction, e.byte);
        text += line;
    }
    return text;
}

std::string MeterSimulator::receivedBytes() const
{
    std::string bytes;
    for (const LogEntry &e : byteLog())
        if (e.direction == 'R')
            bytes += static_cast<char>(e.byte);
    return bytes;
}

int MeterSimulator::signOnCount() const
{
    std::lock_guard lock(m_mutex);
    return m_protocol.signOnCount();
}

std::string MeterSimulator::relayState() const
{
    std::lock_guard lock(m_mutex);
    return m_protocol.relayState();
}

std::string MeterSimulator::registerValue(const std::string &address) const
{
    std::lock_guard lock(m_mutex);
    return m_protocol.registerValue(address);
}
