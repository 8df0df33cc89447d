// A TCP meter given by host name: the connect time-out covers the name
// lookup and every address together, a stop ends a lookup that hangs, and the
// channel lets go of a worker stuck in a lookup without waiting for it.
#include "tcp_channel_fixture.h"

#include "comm/host_lookup.h"
#include "comm/tcp_byte_link.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The stand-in resolver hangs until released (at most 20 s), then answers
// with `g_copies` entries of 127.0.0.1 and the asked port. Its threads may
// outlive a test; they touch only these statics.
std::mutex g_mutex;
// Waited on with g_mutex held; StandInResolver's destructor notifies it after setting g_released.
std::condition_variable g_cv;
// g_hang, g_released and g_copies are read and written under g_mutex. The two counters are atomic
// so that a test can poll them without taking the lock while a lookup hangs.
bool g_hang = false;
bool g_released = false;
int g_copies = 1;
std::atomic<int> g_calls{0};
std::atomic<int> g_finished{0};

// Has the signature of getaddrinfo but ignores the host name, so a made-up name resolves without
// any DNS query.
int standInResolver(const char *, const char *service, const addrinfo *hints, addrinfo **result)
{
    // Counted before the wait, so a test can tell that a lookup has begun although it is still
    // hanging.
    ++g_calls;
    int copies = 1;
    {
        std::unique_lock lock(g_mutex);
        if (g_hang)
            g_cv.wait_for(lock, std::chrono::seconds(20), [] { return g_released; });
        // Copied while the lock is held; the real getaddrinfo calls below then run without it.
        copies = g_copies;
    }
    addrinfo *head = nullptr;
    // tail always points at the link where the next list has to be hung: first head itself, later
    // the ai_next of the last entry.
    addrinfo **tail = &head;
    int rc = 0;
    for (int i = 0; i < copies && rc == 0; ++i) {
        addrinfo *one = nullptr;
        rc = ::getaddrinfo("127.0.0.1", service, hints, &one);
        *tail = one;
        // One call may return more than one entry, so the walk goes to the true end of the list.
        // Stopping after the first entry would overwrite the rest on the next round.
        while (*tail)
            tail = &(*tail)->ai_next;
    }
    *result = head;
    ++g_finished;
    return rc;
}

class StandInResolver
{
public:
    // The flags and counters are reset before the resolver is installed, so the first lookup
    // already sees this test's settings.
    explicit StandInResolver(bool hang, int copies = 1)
    {
        const std::lock_guard lock(g_mutex);
        g_hang = hang;
        g_released = false;
        g_copies = copies;
        g_calls = 0;
        g_finished = 0;
        HostLookup::setResolverForTests(&standInResolver);
    }
    ~StandInResolver()
    {
        HostLookup::setResolverForTests(nullptr);
        {
            const std::lock_guard lock(g_mutex);
            g_released = true;
        }
        g_cv.notify_all();
        for (int i = 0; i < 400 && g_finished.load() < g_calls.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StandInResolver(const StandInResolver &) = delete;
    StandInResolver &operator=(const StandInResolver &) = delete;
};

// A listening port whose accept queue is full: a connect to it gets no
// answer at all, as to an address behind a firewall that drops packets.
class SilentPort
{
public:
    // The address has port 0, so bind picks a free port and getsockname writes it back into addr,
    // which the filling connects then use.
    SilentPort()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len);
        ::listen(m_listen, 0);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Fill the queue: connects that complete at once take its places.
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, because a connect that finds the queue full would otherwise hold up
            // the constructor itself.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            // Kept open until the destructor, so that the places in the queue stay taken for the
            // whole test.
            m_fillers.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SilentPort()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        ::close(m_listen);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

qint64 msSince(const QElapsedTimer &t)
{
    return t.elapsed();
}

} // namespace

TEST(HostLookup, ANumericAddressNeedsNoLookup)
{
    // The resolver is set to hang, so a lookup made by mistake would show both as a time-out and
    // in g_calls.
    StandInResolver resolver(true);
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    const auto result = HostLookup::resolve(QStringLiteral("127.0.0.1"), 8000,
                                            std::chrono::steady_clock::now() + std::chrono::seconds(1), stopFd);
    ::close(stopFd);
    EXPECT_EQ(result.outcome, HostLookup::Outcome::Found);
    EXPECT_TRUE(result.addresses);
    EXPECT_EQ(g_calls.load(), 0);
}

TEST(HostLookup, AHangingLookupEndsAtTheDeadline)
{
    StandInResolver resolver(true);
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    QElapsedTimer t;
    t.start();
    const auto result = HostLookup::resolve(QStringLiteral("sayac.example"), 8000,
                                            std::chrono::steady_clock::now() + std::chrono::milliseconds(200), stopFd);
    ::close(stopFd);
    EXPECT_EQ(result.outcome, HostLookup::Outcome::TimedOut);
    EXPECT_TRUE(result.error.contains(QStringLiteral("sayac.example"))) << result.error.toStdString();
    // The lower bound shows that the call really waited for its 200 ms deadline and did not fail
    // at once; 150 leaves room for coarse timing.
    EXPECT_GE(msSince(t), 150);
    EXPECT_LT(msSince(t), 5000); // the lookup itself hangs for 20 s
}

TEST(HostLookup, AStopEndsAHangingLookup)
{
    StandInResolver resolver(true);
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    std::thread stopper([stopFd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // An eventfd takes writes of 8 bytes, hence the 64-bit value. The write makes the
        // descriptor readable, which is the stop signal.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto w = ::write(stopFd, &one, sizeof one);
    });
    QElapsedTimer t;
    t.start();
    // The deadline of 30 s lies far beyond the 5 s limit checked below, so only the stop can end
    // the call in time.
    const auto result = HostLookup::resolve(QStringLiteral("sayac.example"), 8000,
                                            std::chrono::steady_clock::now() + std::chrono::seconds(30), stopFd);
    // Joined before the descriptor is closed, so the thread cannot write to a number that is
    // closed or already reused.
    stopper.join();
    ::close(stopFd);
    EXPECT_EQ(result.outcome, HostLookup::Outcome::Stopped);
    EXPECT_LT(msSince(t), 5000);
}

TEST(HostLookup, AFoundNameGivesItsAddresses)
{
    StandInResolver resolver(false, 2);
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    const auto result = HostLookup::resolve(QStringLiteral("sayac.example"), 8000,
                                            std::chrono::steady_clock::now() + std::chrono::seconds(5), stopFd);
    ::close(stopFd);
    ASSERT_EQ(result.outcome, HostLookup::Outcome::Found);
    ASSERT_TRUE(result.addresses);
    // Two copies were asked for; a second entry proves that the whole list is handed on, not just
    // its first address.
    EXPECT_NE(result.addresses->ai_next, nullptr);
}

TEST(TcpByteLinkConnect, TheTimeOutCoversTheLookup)
{
    StandInResolver resolver(true);
    TcpByteLink link;
    QElapsedTimer t;
    t.start();
    try {
        link.connectTo(QStringLiteral("sayac.example"), 8000, 300);
        FAIL() << "connected through a lookup that never ended";
    } catch (const IecLinkError &e) {
        // The message must blame the name lookup, which tells this time-out from one in the
        // connect itself.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("adres cozulemedi"))) << e.message().toStdString();
    }
    EXPECT_LT(msSince(t), 5000);
}

TEST(TcpByteLinkConnect, TheTimeOutCoversEveryAddressTogether)
{
    SilentPort silent;
    StandInResolver resolver(false, 4);   // four addresses, none answers
    TcpByteLink link;
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(link.connectTo(QStringLiteral("sayac.example"), silent.port(), 400), IecLinkError);
    // 400 ms for all four, not 400 ms each (1600 ms).
    EXPECT_GE(msSince(t), 350);
    EXPECT_LT(msSince(t), 1500);
    EXPECT_EQ(g_calls.load(), 1);
}

TEST_F(TcpChannelTest, AMeterGivenByHostNameIsRead)
{
    auto j = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    j->Ipno = QStringLiteral("localhost");
    channel->AddToQueue(std::move(j));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_TRUE(reads[0].ok) << reads[0].sonuc.toStdString();
}

TEST_F(TcpChannelTest, ALookupThatHangsNeverHoldsTheWindowThread)
{
    StandInResolver resolver(true);
    auto j = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    j->Ipno = QStringLiteral("sayac.example");
    channel->AddToQueue(std::move(j));
    channel->StartSession();
    // Waits until the worker is inside the lookup. A stop sent earlier could end the session
    // before there was anything to hang.
    spinUntil([] { return g_calls.load() > 0; }, 5000);
    ASSERT_EQ(g_calls.load(), 1);
    ASSERT_TRUE(channel->workerRunning());

    // Stopping and destroying the channel returns while the lookup still hangs.
    QElapsedTimer t;
    t.start();
    channel->StopSession();
    channel.reset();
    EXPECT_LT(msSince(t), 1000);
    // Still zero after the channel is gone, so the quick return was not owed to a lookup that
    // happened to finish. The resolver's destructor releases it afterwards.
    EXPECT_EQ(g_finished.load(), 0);
}
