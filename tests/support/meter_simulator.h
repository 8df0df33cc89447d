#pragma once

#include "meter_simulator_protocol.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated IEC 62056-21 mode C meter on TCP 127.0.0.1 or on a
// pseudo-terminal it opens itself. One link at a time; every link starts the
// protocol afresh. Every byte in and out is recorded with a time stamp. The
// faults can be changed while it runs; they apply from the next byte.
class MeterSimulator
{
public:
    struct LogEntry
    {
        std::int64_t atMs;   // since the simulator started
        char direction;      // 'R' received, 'T' sent, 'B' baud seen on the terminal, 'C' link closed
        std::uint8_t byte;   // for 'B' the baud rate is in baud
        int baud = 0;
    };

    explicit MeterSimulator(MeterIdentity identity = {});
    ~MeterSimulator();
    MeterSimulator(const MeterSimulator &) = delete;
    MeterSimulator &operator=(const MeterSimulator &) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). False with a reason on failure.
    bool startTcp(std::uint16_t port, std::string *error = nullptr);
    std::uint16_t tcpPort() const { return m_port; }
    // Opens a pseudo-terminal; a client opens ptyPath(). False with a reason on failure.
    bool startPty(std::string *error = nullptr);
    std::string ptyPath() const { return m_ptyPath; }
    void stop();

    void setFaults(const MeterFaults &faults);
    // Pause before each answer: a meter whose manufacturer letters are all
    // upper case answers no sooner than 200 ms; 0 answers at once.
    void setReactionDelayMs(int ms) { m_reactionMs.store(ms); }
    MeterFaults faults() const;

    std::vector<LogEntry> byteLog() const;
    // The log as text lines "+ms R 2F" (one line per byte, a baud line per change).
    std::string byteLogText() const;
    std::string receivedBytes() const; // every byte received, in order
    int connectionCount() const { return m_connections.load(); }
    int signOnCount() const;
    std::string relayState() const;
    std::string registerValue(const std::string &address) const;
    int currentBaud() const { return m_baud.load(); }

private:
    void runTcp();
    void runPty();
    void serve(int fd, bool isPty);
    bool sendOut(int fd, bool isPty, const MeterProtocol::Output &out);
    void record(char direction, const std::string &bytes);
    void recordBaud(int baud);
    std::int64_t nowMs() const;
    bool sleepMs(int ms);

    mutable std::mutex m_mutex;
    MeterFaults m_faults;              // guarded; the protocol reads m_activeFaults
    MeterFaults m_activeFaults;        // the serving thread's copy
    MeterProtocol m_protocol;          // serving thread; guarded for the getters
    std::vector<LogEntry> m_log;
    std::thread m_thread;
    int m_listenFd = -1;
    int m_ptyFd = -1;
    int m_ptyHoldFd = -1;
    int m_wakeFd = -1;
    std::uint16_t m_port = 0;
    std::string m_ptyPath;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_baud{0};
    std::atomic<int> m_reactionMs{0};
    std::int64_t m_startedAt = 0;
};
