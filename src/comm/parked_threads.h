#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

// Threads for blocking bodies that each run once (a TCP exchange of one job).
// A thread whose body has ended stays parked for a while and takes the next
// body handed in, so starting a body neither creates nor joins an operating
// system thread on the caller's thread while the channels keep working. A
// thread parked past the idle limit ends on its own. The threads are
// detached: a body that never returns keeps its thread and nothing else.
// Any thread may hand bodies in.
class ParkedThreads final
{
public:
    explicit ParkedThreads(std::chrono::milliseconds idleLimit);
    // Wakes the parked threads to end; bodies still running finish on their
    // threads, which then end too.
    ~ParkedThreads();
    ParkedThreads(const ParkedThreads &) = delete;
    ParkedThreads &operator=(const ParkedThreads &) = delete;

    // The process's set, kept for the life of the process.
    static ParkedThreads &shared();

    // Runs `body` on a parked thread, or on a new one when none is free.
    // Throws std::system_error when no thread can be made. A body should
    // catch its own errors; one that escapes is dropped.
    void run(std::function<void()> body);

    // Threads parked now, waiting for a body.
    std::size_t parkedCount() const;

private:
    struct State;
    static void threadLoop(const std::shared_ptr<State> &state, std::function<void()> body);

    std::shared_ptr<State> m_state;
};
