/*
 * Runs a small HTTP service in a forked child and lets the parent read its request count through a
 * shared mapping. The parent binds and listens before the fork, so the port is known and early
 * connections wait in the queue. The child hands each accepted connection to a detached thread
 * running serve, until stopBenchHttpServer ends the child.
 */
#include "bench_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

// Serves one connection until the peer closes it.
void serve(int fd, std::atomic<long long> *received)
{
    static const char kAnswer[] =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\n{}";
    // Bytes read but not yet used up. A read may bring part of a request or several, so what is
    // here is tried before reading again.
    std::string pending;
    char buffer[65536];
    for (;;) {
        const size_t headerEnd = pending.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            size_t length = 0;
            const size_t at = pending.find("Content-Length:");
            const size_t atLower = pending.find("content-length:");
            const size_t field = at != std::string::npos && at < headerEnd ? at : atLower;
            // 15 is the length of "Content-Length:". With the header ending at 120 and a length of
            // 40, the request is complete at 164 bytes.
            if (field != std::string::npos && field < headerEnd)
                length = std::strtoul(pending.c_str() + field + 15, nullptr, 10);
            if (pending.size() >= headerEnd + 4 + length) {
                pending.erase(0, headerEnd + 4 + length);
                received->fetch_add(1);
                if (write(fd, kAnswer, sizeof kAnswer - 1) < 0)
                    break;
                continue;
            }
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
}

} // namespace

BenchHttpServer startBenchHttpServer()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(listener, 64) != 0)
        std::abort();
    // The port was bound as 0, so the system's choice is read back.
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);

    BenchHttpServer server;
    server.port = ntohs(address.sin_port);
    // Shared, because after the fork a private page would hide the child's counting.
    void *shared = mmap(nullptr, sizeof(std::atomic<long long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                        -1, 0);
    if (shared == MAP_FAILED)
        std::abort();
    server.received = new (shared) std::atomic<long long>(0);
    server.pid = fork();
    if (server.pid == 0) {
        for (;;) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::thread(serve, fd, server.received).detach();
        }
    }
    // The child keeps its own copy open, so the port closes when it ends.
    close(listener);
    return server;
}

long long benchHttpReceived(const BenchHttpServer &server)
{
    return server.received ? server.received->load() : 0;
}

void stopBenchHttpServer(const BenchHttpServer &server)
{
    // A pid of -1 passed to kill would signal every process within reach.
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
}
