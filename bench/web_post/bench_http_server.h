#pragma once

#include <sys/types.h>

// A small HTTP/1.1 service for the benchmark in a process of its own: every
// POST is answered 200 with "{}" on a kept-alive connection, and counted.
struct BenchHttpServer
{
    pid_t pid = -1;
    unsigned short port = 0;
};

// Forks the service; call before the process starts threads.
BenchHttpServer startBenchHttpServer();
void stopBenchHttpServer(const BenchHttpServer &server);
