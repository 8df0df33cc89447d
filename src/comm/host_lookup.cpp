/*
 * Turns a host and port into stream addresses without letting a slow name server hold the caller
 * past its deadline. resolve first tries the text as a numeric address; only a name goes to a
 * detached thread, which shares a PendingLookup with the caller through a shared_ptr. The thread
 * stores its answer under the mutex and signals an eventfd, while the caller polls that descriptor
 * together with the stop descriptor. Whichever side lets go last frees the shared state, so the
 * caller can leave at any moment.
 */
#include "comm/host_lookup.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Null means the system's getaddrinfo.
std::atomic<HostLookup::Resolver> g_resolver{nullptr};

addrinfo streamHints(int flags)
{
    // Value-initialised because getaddrinfo requires the unused hint fields to be zero or null.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

QString gaiText(int status)
{
    return QStringLiteral("adres cozulemedi: %1").arg(QString::fromLocal8Bit(::gai_strerror(status)));
}

// What the lookup thread and the waiting caller share; the last of the two
// to let go frees it.
struct PendingLookup
{
    // Guards done, status and found, which the lookup thread writes and the caller reads.
    std::mutex mutex;
    bool done = false;
    int status = 0;
    addrinfo *found = nullptr;
    int readyFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    PendingLookup() = default;
    PendingLookup(const PendingLookup &) = delete;
    PendingLookup &operator=(const PendingLookup &) = delete;
    ~PendingLookup()
    {
        // Still set only when the caller left early or didn't take the list; a list handed over
        // has been replaced by null.
        if (found)
            ::freeaddrinfo(found);
        if (readyFd >= 0)
            ::close(readyFd);
    }
};

// 1 ready, 0 deadline passed, -1 stopped.
int waitReady(int readyFd, int stopFd, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        // Computed anew on each pass, so a poll interrupted by a signal doesn't lengthen the total
        // wait.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {readyFd, POLLIN, 0}};
        // Clamped at 0 because a negative timeout makes poll wait without end; a deadline already
        // past gives one immediate check.
        const int rc = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, left)));
        if (rc < 0 && errno == EINTR)
            continue;
        // The stop descriptor is tested first, so a stop wins when both are ready.
        if (rc > 0 && fds[0].revents)
            return -1;
        if (rc > 0 && fds[1].revents)
            return 1;
        if (rc == 0 || left <= 0)
            return 0;
    }
}

} // namespace

void HostLookup::FreeAddrInfo::operator()(addrinfo *list) const
{
    if (list)
        ::freeaddrinfo(list);
}

void HostLookup::setResolverForTests(Resolver resolver)
{
    g_resolver.store(resolver);
}

HostLookup::Result HostLookup::resolve(const QString &host, int port,
                                       std::chrono::steady_clock::time_point deadline, int stopFd)
{
    Result result;
    const std::string node = host.trimmed().toStdString();
    const std::string service = std::to_string(port);

    // A numeric address needs no lookup.
    const addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
    addrinfo *found = nullptr;
    const int numericStatus = ::getaddrinfo(node.c_str(), service.c_str(), &numeric, &found);
    if (numericStatus == 0) {
        result.outcome = Outcome::Found;
        result.addresses.reset(found);
        return result;
    }
    // EAI_NONAME only says that the text is not numeric, and the name lookup follows. Any other
    // status ends here with the default outcome, Failed.
    if (numericStatus != EAI_NONAME) {
        result.error = gaiText(numericStatus);
        return result;
    }

    auto pending = std::make_shared<PendingLookup>();
    if (pending->readyFd < 0) {
        result.error = QStringLiteral("adres cozulemedi: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    const Resolver resolver = g_resolver.load() ? g_resolver.load() : &::getaddrinfo;
    try {
        // Everything is captured by value: the thread may outlive this call and its locals.
        std::thread([pending, node, service, resolver] {
            const addrinfo hints = streamHints(AI_NUMERICSERV);
            addrinfo *list = nullptr;
            // Runs without the lock, so a hanging resolver can't block the caller when it locks
            // the mutex after its wait.
            const int status = resolver(node.c_str(), service.c_str(), &hints, &list);
            const std::lock_guard lock(pending->mutex);
            pending->status = status;
            pending->found = list;
            pending->done = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(pending->readyFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error &e) {
        result.error = QStringLiteral("adres cozulemedi: %1").arg(QString::fromLocal8Bit(e.what()));
        return result;
    }

    const int ready = waitReady(pending->readyFd, stopFd, deadline);
    if (ready < 0) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    const std::lock_guard lock(pending->mutex);
    // The flag decides, not the wait's return value: an answer stored just as the deadline passes
    // is still used.
    if (!pending->done) {
        result.outcome = Outcome::TimedOut;
        result.error = QStringLiteral("adres cozulemedi: %1 icin zamaninda yanit gelmedi").arg(host.trimmed());
        return result;
    }
    // Status 0 with an empty list counts as a failure and is reported as EAI_NONAME, which keeps
    // the promise that Found has an address.
    if (pending->status != 0 || !pending->found) {
        result.error = gaiText(pending->status != 0 ? pending->status : EAI_NONAME);
        return result;
    }
    result.outcome = Outcome::Found;
    // Ownership moves to the result; leaving null behind keeps the PendingLookup destructor from
    // freeing the list twice.
    result.addresses.reset(std::exchange(pending->found, nullptr));
    return result;
}
