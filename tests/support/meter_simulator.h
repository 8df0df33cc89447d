#pragma once

#include "meter_simulator_protocol.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated IEC 62056-21 mode C meter on TCP 127.0.0.1 or on a
// pseudo-terminal it opens itself, behaving as a meter behind a real line:
// - TCP (a converter that carries 7E1 over an 8-bit link): what it receives
//   loses bit 7; its replies arrive with bit 7 clear, or with even parity in
//   bit 7 when the faults ask for parityReplies.
// - Pseudo-terminal: what it receives is checked against the line the client
//   uses: 7E1 done by the client's port (bit 7 clear; a Linux terminal keeps
//   8 bits whatever the client asked, so the "/" of the sign-on tells) or 8N1
//   with even parity added in bit 7 by the client itself. A byte that breaks
//   that line's parity is a parity error and is not taken. Replies come as
//   that line delivers them: 7 bits, or with the parity in bit 7.
// - An echo comes at once, as its own write; the answer follows no sooner
//   than the standard's shortest reaction time (20 ms).
// - After an option select that changes the rate, it answers at the new rate
//   only once the client's terminal has switched (a client that does not
//   switch within 1500 ms reads garbage), again after the reaction time.
// - On NAK it repeats its last message; partial blocks go on with ACK.
// One link at a time; every link starts the protocol afresh. Every byte in
// and out is recorded with a time stamp. The faults can be changed while it
// runs; they apply from the next byte.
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
    // Bytes received on the terminal with wrong parity or framing.
    int parityErrorCount() const { return m_parityErrors.load(); }
    int repeatCount() const;

private:
    void runTcp();
    void runPty();
    enum class Served { LinkEnded, HungUp, Stopped };
    Served serve(int fd, bool isPty);
    // Bit 7 of what came in, as the line deals with it; bytes with a parity
    // error are left out.
    std::string receivedChars(int fd, bool isPty, const std::string &wire);
    // The wire bytes a 7-bit text arrives as at the client.
    std::string lineForm(int fd, bool isPty, const std::string &chars) const;
    bool writeAll(int fd, bool isPty, const std::string &bytes, bool byteAtATime);
    bool waitForClientRate(int fd, int baud);
    bool sendOut(int fd, bool isPty, const MeterProtocol::Output &out, bool echoed);
    bool sendEndless(int fd, bool isPty);
    // A received byte is stamped once read (no sooner than it came), a sent
    // one before its write (no later than the client can see it), so an
    // interval from a sent byte to the client's answer is never too short.
    void record(char direction, const std::string &bytes, std::int64_t at);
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
    std::atomic<int> m_parityErrors{0};
    int m_meterBaud = 0;               // serving thread: rate the meter answers at, 0 = the client's
    enum class PtyLine { Unknown, Port7E1, SoftwareParity };
    PtyLine m_ptyLine = PtyLine::Unknown; // serving thread: how the terminal's client does the parity
    std::int64_t m_startedAt = 0;
};
