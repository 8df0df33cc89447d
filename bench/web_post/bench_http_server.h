#pragma once

#include <sys/types.h>

#include <atomic>

// A small HTTP/1.1 service for the benchmark in a process of its own: every
// POST is answered 200 with "{}" on a kept-alive connection, and counted.
struct BenchHttpServer
{
    pid_t pid = -1;
    unsigned short port = 0;
    // Requests received in full, counted in memory shared with the service
    // before each is answered: a client that got its answers sees them all.
    std::atomic<long long> *received = nullptr;
};

long long benchHttpReceived(const BenchHttpServer &server);

// Forks the service; call before the process starts threads.
BenchHttpServer startBenchHttpServer();
void stopBenchHttpServer(const BenchHttpServer &server);
