/*
 * Carries a simulated meter's conversation over a loopback TCP socket or a pseudo-terminal, on one
 * serving thread. serve() polls the link beside an eventfd, logs what arrives, cleans it of bit 7
 * in receivedChars(), feeds it to the protocol object and hands the answer to sendOut(), which
 * adds the reaction time, the rate change and the faults. m_mutex guards the log, the requested
 * faults and the protocol, since test threads read them while the link runs. An object is started
 * once, by startTcp() or startPty(): stop() sets m_stop for good, and the destructor calls it.
 */
#include "meter_simulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kIdleResetMs = 120000; // a quiet link falls back to the start, as a meter does
constexpr int kMinReactionMs = 20;    // the standard's shortest reaction time
constexpr int kMaxReactionMs = 1500;  // the standard's longest one
constexpr int kBlockedWriteMs = 2000; // a client that reads nothing for this long has gone
constexpr std::size_t kEndlessLimit = std::size_t(64) * 1024 * 1024;

// termios speeds are codes, not numbers, so they need this table. An unlisted speed gives 0, which
// equals no rate that a meter letter stands for.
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

// The protocol keeps a pointer to m_activeFaults, so that member has to stay declared before
// m_protocol. Changing the active copy changes the protocol's behaviour without another call.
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

// Waits on the eventfd instead of sleeping, so stop() cuts the wait short. Nothing reads the
// eventfd empty, so once stop() has written to it, later waits return at once too. False means the
// simulator is stopping and the caller should give up.
bool MeterSimulator::sleepMs(int ms)
{
    pollfd p{m_wakeFd, POLLIN, 0};
    ::poll(&p, 1, ms);
    return !m_stop.load();
}

bool MeterSimulator::startTcp(std::uint16_t port, std::string *error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a fixed port be bound again while connections of an earlier run still linger in
    // TIME_WAIT.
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
    // With port 0 the kernel picks the port, so the real one is read back. This comes before the
    // thread starts, so tcpPort() is settled when startTcp() returns.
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
    // When a later step fails, the master opened by the first one stays in m_ptyFd and stop()
    // closes it.
    if (m_ptyFd < 0 || ::grantpt(m_ptyFd) < 0 || ::unlockpt(m_ptyFd) < 0
        || ::ptsname_r(m_ptyFd, name, sizeof name) != 0) {
        if (error)
            *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_ptyPath = name;
    // Writes never block the serving thread (a client that stopped reading).
    ::fcntl(m_ptyFd, F_SETFL, ::fcntl(m_ptyFd, F_GETFL) | O_NONBLOCK);
    // Holding the terminal side open keeps the master readable between clients.
    m_ptyHoldFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    // Raw mode keeps the terminal from echoing, translating or line-buffering the bytes. 300 baud
    // is the rate a mode C sign-on starts at, so it is the rate seen until the client sets its
    // own.
    if (m_ptyHoldFd >= 0 && ::tcgetattr(m_ptyHoldFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B300);
        ::tcsetattr(m_ptyHoldFd, TCSANOW, &tio);
    }
    m_thread = std::thread([this] { runPty(); });
    return true;
}

// The order matters: the flag is set before the wake-up so that the woken thread sees it, and the
// descriptors are closed after the join so that the thread never polls a closed or reused number.
// A second call finds nothing to join and descriptors of -1, so it does no harm.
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

// Stores the request only. serve() copies it into m_activeFaults before it feeds the next bytes,
// so an answer already on its way keeps the faults it began with. linksServed is the exception:
// runTcp() reads it here directly at each new connection.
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

// Serves one client to its end before accepting the next; others wait in the listen backlog
// meanwhile.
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
        // Each write leaves at once, so an echo is a segment of its own.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Links count from 1 and dropped ones count too. With linksServed 2, links 1 and 2 are
        // served and link 3 is closed unread; a negative value sets no limit.
        const int link = ++m_connections;
        bool served = true;
        {
            std::lock_guard lock(m_mutex);
            m_protocol.reset();
            served = m_faults.linksServed < 0 || link <= m_faults.linksServed;
        }
        if (!served) {
            // A converter whose serial side is busy (or whose meter is gone)
            // takes the connection and drops it.
            ::close(fd);
            record('C', {}, nowMs());
            continue;
        }
        m_meterBaud = 0;
        serve(fd, false);
        ::close(fd);
        record('C', {}, nowMs());
    }
}

// The terminal counts as one connection however many clients open it in turn. After a hang-up
// m_ptyFd becomes -1 so that stop() does not close the same number again; in the other cases the
// master stays open until stop().
void MeterSimulator::runPty()
{
    ++m_connections;
    if (serve(m_ptyFd, true) == Served::HungUp) {
        // The line is gone for good: the client's terminal sees the hang-up.
        ::close(m_ptyFd);
        m_ptyFd = -1;
        record('C', {}, nowMs());
    }
}

// Runs one link until the client goes, the protocol asks for a hang-up or the simulator stops. The
// result tells runPty() whether to close the master.
MeterSimulator::Served MeterSimulator::serve(int fd, bool isPty)
{
    std::int64_t lastActivity = nowMs();
    while (!m_stop.load()) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        // The 200 ms limit makes the loop come round without traffic, to notice a new terminal
        // speed and a link that has gone quiet.
        const int rc = ::poll(fds, 2, 200);
        if (rc < 0 && errno != EINTR)
            return Served::LinkEnded;
        if (fds[0].revents)
            return Served::Stopped;
        // On Linux the master side reads the settings the client made on the terminal side.
        // Looking before the read puts a new rate into the log ahead of the bytes read in the same
        // pass.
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
                m_meterBaud = 0;
                // Restarting the clock makes the reset happen once per quiet period, not on every
                // pass after it.
                lastActivity = nowMs();
            }
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            // Reading the master can fail while no client is there, and poll would report that
            // again at once; the pause keeps the loop from spinning. On TCP the same result means
            // the peer has closed or the connection broke.
            if (isPty) { // no client on the terminal side: wait for one
                if (!sleepMs(50))
                    return Served::Stopped;
                continue;
            }
            return Served::LinkEnded;
        }
        lastActivity = nowMs();
        const std::string in(buf, static_cast<size_t>(n));
        // The log takes the raw wire bytes, with bit 7 and including those that receivedChars()
        // then rejects.
        record('R', in, nowMs());
        const std::string chars = receivedChars(fd, isPty, in);
        MeterProtocol::Output out;
        {
            // Faults and protocol step are taken under one lock, so a getter never sees half a
            // step. Sending waits until the lock is released, because record() takes the same
            // non-recursive mutex.
            std::lock_guard lock(m_mutex);
            m_activeFaults = m_faults;
            out = m_protocol.feed(chars);
        }
        // A two-wire line gives the client back what it sent; a converter
        // passes that on as it passes replies.
        const bool echoed = m_activeFaults.echo;
        if (echoed && !writeAll(fd, isPty, isPty ? in : lineForm(fd, isPty, chars), false))
            return Served::LinkEnded;
        const bool sent = out.text.empty() || sendOut(fd, isPty, out, echoed);
        bool idle = false;
        {
            std::lock_guard lock(m_mutex);
            // After an answer that was cut off or could not be written, a terminal client has to
            // sign on again, as after a lost link.
            if (!sent)
                m_protocol.reset();
            idle = m_protocol.idle();
        }
        if (idle) {
            // Back at the start: the next sign-on sets the rate and the line again.
            m_meterBaud = 0;
            m_ptyLine = PtyLine::Unknown;
        }
        if (!sent) {
            if (!isPty)
                return Served::LinkEnded; // closed mid-message
            continue;
        }
        // The wait starts after the whole answer has been written, so the client has its data
        // before the line drops.
        if (out.hangUpAfterMs >= 0) {
            if (!sleepMs(out.hangUpAfterMs))
                return Served::Stopped;
            return Served::HungUp;
        }
    }
    return Served::Stopped;
}

// "/" is 0x2F with five bits set, so a client that adds even parity itself sends 0xAF and one
// whose port does the parity shows 0x2F. Until that character has come, the line is unknown and
// bytes pass unchecked.
std::string MeterSimulator::receivedChars(int fd, bool isPty, const std::string &wire)
{
    std::string chars;
    if (!isPty) {
        for (const char c : wire)
            chars += static_cast<char>(c & 0x7F);
        return chars;
    }
    termios tio{};
    ::tcgetattr(fd, &tio);
    // If the terminal does report 7 bits with even parity, the port has done the checking and bit
    // 7 is just dropped.
    const bool port7E1 = (tio.c_cflag & (CSIZE | PARENB | PARODD)) == (CS7 | PARENB);
    for (const char c : wire) {
        const auto b = static_cast<std::uint8_t>(c);
        // A Linux terminal cannot show 7E1 (it keeps 8 bits): the "/" of a
        // sign-on tells whether the client's port does the parity (bit 7
        // clear) or the client adds it in bit 7 itself.
        if (!port7E1 && m_ptyLine == PtyLine::Unknown && (b & 0x7Fu) == '/')
            m_ptyLine = (b & 0x80u) ? PtyLine::SoftwareParity : PtyLine::Port7E1;
        bool good = true;
        if (!port7E1 && m_ptyLine == PtyLine::SoftwareParity)
            good = __builtin_parity(b) == 0;
        else if (!port7E1 && m_ptyLine == PtyLine::Port7E1)
            good = (b & 0x80u) == 0; // a set bit 7 is a parity or framing error on 7E1
        if (good)
            chars += static_cast<char>(b & 0x7F);
        else
            ++m_parityErrors;
    }
    return chars;
}

// On TCP the faults decide about parity; on a terminal the client's current character size and the
// line found at sign-on do. "1" (0x31, three bits set) goes out as 0xB1 with parity and as 0x31
// without.
std::string MeterSimulator::lineForm(int fd, bool isPty, const std::string &chars) const
{
    bool parity = m_activeFaults.parityReplies;
    if (isPty) {
        termios tio{};
        ::tcgetattr(fd, &tio);
        // An 8-bit port reads the parity bit as bit 7; a 7E1 port strips it.
        parity = (tio.c_cflag & CSIZE) != CS7 && m_ptyLine != PtyLine::Port7E1;
    }
    if (parity)
        return MeterProtocol::withEvenParity(chars);
    std::string bytes = chars;
    for (char &c : bytes)
        c = static_cast<char>(c & 0x7F);
    return bytes;
}

// Writes until every byte is out, going on after a partial write. A full terminal buffer is
// retried each millisecond, and blockedSince restarts with any progress, so kBlockedWriteMs limits
// a single stall and not the whole message. MSG_NOSIGNAL turns a closed connection into an error
// return instead of a signal that would end the test process.
bool MeterSimulator::writeAll(int fd, bool isPty, const std::string &bytes, bool byteAtATime)
{
    const size_t step = byteAtATime ? 1 : std::max<size_t>(1, bytes.size());
    std::int64_t blockedSince = -1;
    for (size_t done = 0; done < bytes.size();) {
        const size_t len = std::min(step, bytes.size() - done);
        // Stamped before the write: the client may read the bytes (and act
        // on them) before write() returns here.
        const std::int64_t at = nowMs();
        const ssize_t n = isPty ? ::write(fd, bytes.data() + done, len)
                                : ::send(fd, bytes.data() + done, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // Nobody reads the terminal any more: give up after a while.
                if (blockedSince < 0)
                    blockedSince = nowMs();
                if (nowMs() - blockedSince > kBlockedWriteMs || !sleepMs(1))
                    return false;
                continue;
            }
            return false;
        }
        blockedSince = -1;
        record('T', bytes.substr(done, static_cast<size_t>(n)), at);
        done += static_cast<size_t>(n);
        if (byteAtATime && !sleepMs(1))
            return false;
    }
    return true;
}

// sendOut() ignores the result: after a timeout its later rate check spoils the bytes, and after a
// stop its next sleepMs() returns false.
bool MeterSimulator::waitForClientRate(int fd, int baud)
{
    const std::int64_t until = nowMs() + kMaxReactionMs;
    while (nowMs() < until) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0 && speedToBaud(::cfgetospeed(&tio)) == baud)
            return true;
        if (!sleepMs(2))
            return false;
    }
    return false;
}

// Waits first, then shapes the bytes, then writes. False means the exchange is over: stopping, a
// failed write, a message cut on purpose or the end of an endless one.
bool MeterSimulator::sendOut(int fd, bool isPty, const MeterProtocol::Output &out, bool echoed)
{
    const int reaction = m_reactionMs.load();
    if (isPty && out.switchToBaud > 0 && out.switchToBaud != m_baud.load()) {
        waitForClientRate(fd, out.switchToBaud);
        m_meterBaud = out.switchToBaud;
        // The 20 ms minimum holds here and after an echo whatever delay is set: a delay of 0
        // becomes 20, one of 200 stays 200. A plain answer follows the set delay alone.
        if (!sleepMs(std::max(reaction, kMinReactionMs)))
            return false;
    } else if (echoed) {
        if (!sleepMs(std::max(reaction, kMinReactionMs)))
            return false;
    } else if (reaction > 0 && !sleepMs(reaction)) {
        return false;
    }
    std::string bytes = lineForm(fd, isPty, out.text);
    // lineForm() keeps one byte per character, so the protocol's offset fits the wire bytes. With
    // closeAfter 10, a 50-byte answer ends after 10 bytes; with 50 it goes out whole and the link
    // stays.
    const bool cut = out.closeAfter >= 0 && out.closeAfter < static_cast<long>(bytes.size());
    if (cut)
        bytes.resize(static_cast<size_t>(out.closeAfter));
    // The terminal carries bytes unharmed at any speed, so a rate mismatch has to be acted out:
    // the client gets the same number of zero bytes. An m_meterBaud of 0 means the meter follows
    // the client and nothing is spoilt.
    if (isPty && m_meterBaud > 0) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0 && speedToBaud(::cfgetospeed(&tio)) != m_meterBaud)
            bytes.assign(bytes.size(), '\0'); // sent at another rate than the client listens at
    }
    if (!writeAll(fd, isPty, bytes, m_activeFaults.byteAtATime))
        return false;
    if (cut)
        return false;
    if (out.endless)
        return sendEndless(fd, isPty);
    return true;
}

// Returns false however it ends, so serve() drops a TCP link or resets the protocol on a terminal.
bool MeterSimulator::sendEndless(int fd, bool isPty)
{
    // Bounded all the same: it stops once the client has gone or stopped
    // reading, or after kEndlessLimit bytes. Not recorded byte by byte.
    const std::string chunk = lineForm(fd, isPty, MeterProtocol::endlessChunk(65536));
    std::size_t offset = 0;
    std::int64_t blockedSince = -1;
    for (std::size_t sent = 0; sent < kEndlessLimit && !m_stop.load();) {
        const ssize_t n = isPty ? ::write(fd, chunk.data() + offset, chunk.size() - offset)
                                : ::send(fd, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (blockedSince < 0)
                blockedSince = nowMs();
            if (nowMs() - blockedSince > kBlockedWriteMs)
                return false;
            // Waits for room in the buffer, but wakes for stop() as well, which the loop condition
            // then sees.
            pollfd p[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLOUT, 0}};
            ::poll(p, 2, 20);
            continue;
        }
        if (n <= 0)
            return false;
        blockedSince = -1;
        sent += static_cast<std::size_t>(n);
        // Goes on where a partial write ended and wraps at the chunk's end; the chunk holds whole
        // lines, so the stream stays well formed across the seam.
        offset = (offset + static_cast<std::size_t>(n)) % chunk.size();
    }
    return false;
}

// Empty bytes make a single marker entry, as for 'C'. Bytes of one call share one stamp. It locks
// m_mutex itself, so it must not be called with the lock held.
void MeterSimulator::record(char direction, const std::string &bytes, std::int64_t at)
{
    std::lock_guard lock(m_mutex);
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

// Returns a copy, so the text and byte getters below walk a fixed snapshot while the link goes on
// logging.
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

// Bytes come as they were on the wire: bit 7 is kept, and those counted as parity errors are
// included.
std::string MeterSimulator::receivedBytes() const
{
    std::string bytes;
    for (const LogEntry &e : byteLog())
        if (e.direction == 'R')
            bytes += static_cast<char>(e.byte);
    return bytes;
}

// The getters from here on lock because the serving thread changes the protocol under the same
// mutex.
int MeterSimulator::repeatCount() const
{
    std::lock_guard lock(m_mutex);
    return m_protocol.repeatCount();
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
