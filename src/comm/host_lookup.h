#pragma once

#include <QString>

#include <chrono>
#include <memory>

struct addrinfo;

// The addresses of a host for one TCP connection. A numeric address is read
// at once; a name is looked up on a thread of its own that nobody joins, so
// the caller waits only until its deadline or its stop descriptor fires and
// may walk away from a lookup that hangs (the thread frees what it found when
// it finally ends).
namespace HostLookup {

struct FreeAddrInfo
{
    void operator()(addrinfo *list) const;
};
using AddressList = std::unique_ptr<addrinfo, FreeAddrInfo>;

enum class Outcome { Found, Failed, TimedOut, Stopped };

struct Result
{
    Outcome outcome = Outcome::Failed;
    AddressList addresses;   // Found: at least one address
    QString error;           // Failed: why, for the log line
};

// Stream-socket addresses of host:port. stopFd is polled for readability
// while the lookup runs: when it becomes readable the wait ends as Stopped.
Result resolve(const QString &host, int port, std::chrono::steady_clock::time_point deadline, int stopFd);

// The resolver behind name lookups (getaddrinfo's signature). Tests put a
// slow or hanging one in its place; nullptr restores the system's.
using Resolver = int (*)(const char *node, const char *service, const addrinfo *hints, addrinfo **result);
void setResolverForTests(Resolver resolver);

} // namespace HostLookup
