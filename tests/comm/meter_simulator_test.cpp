// The meter simulator checked on its own: on a pseudo-terminal with a plain
// POSIX client that changes the line speed as a mode C client does, on TCP
// against an independent client written in Python from the standard, and its
// line behaviours (bit 7, parity check, echo, NAK, partial blocks, rate change).
#include "readings/local_zone.h"
#include "support/meter_simulator.h"
#include "support/readout_noise_cases.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Sets bit 7 where the seven data bits hold an odd number of ones. "/" is 0x2F with five ones and
// goes out as 0xAF; "?" is 0x3F with six and stays as it is.
std::string parity(const std::string &text)
{
    return MeterProtocol::withEvenParity(text);
}

// Reads until the 7-bit form of what arrived holds `until` followed by extra bytes.
std::string readUntil(int fd, char until, size_t extra)
{
    // Whatever arrives beyond the wanted bytes is returned too, since nothing is kept for the next
    // call. That suits this use, where the meter falls silent after each message.
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Five seconds of silence return what has come so far, so a missing answer fails the
        // caller's check instead of hanging the test.
        if (::poll(&p, 1, 5000) <= 0)
            return got;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return got;
        for (ssize_t i = 0; i < n; ++i)
            got += static_cast<char>(buf[i] & 0x7F);
        const size_t at = got.find(until);
        if (at != std::string::npos && got.size() >= at + 1 + extra)
            return got;
    }
}

// The assertions here leave only this helper, so a calling test goes on after a failure, though it
// is marked as failed.
void setSpeed(int fd, speed_t speed)
{
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    // A pseudo-terminal refuses 7 data bits: 8 bits, parity added in software.
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, speed);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
}
} // namespace

// Follows one data readout: sign-on at 300 baud, identification, acknowledgement with the proposed
// rate, then the table at 9600. The client changes its speed right after the identification,
// before it sends the acknowledgement.
TEST(MeterSimulator, ModeCReadoutOnAPseudoTerminalFollowsTheBaudChange)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startPty(&error)) << error;
    const int fd = ::open(meter.ptyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    setSpeed(fd, B300);
    const std::string signOn = parity("/?12345678!\r\n");
    ASSERT_EQ(::write(fd, signOn.data(), signOn.size()), static_cast<ssize_t>(signOn.size()));
    const std::string ident = readUntil(fd, '\n', 0);
    EXPECT_EQ(ident, "/VLK5VemraSim\r\n");
    setSpeed(fd, B9600); // baud letter 5
    // The literal is split because a hex escape takes every hex digit after it; written in one
    // piece, the digits of "050" would become part of the escape.
    const std::string ack = parity("\x06" "050\r\n");
    ASSERT_EQ(::write(fd, ack.data(), ack.size()), static_cast<ssize_t>(ack.size()));
    // The one extra byte is the block check character that follows ETX.
    const std::string readout = readUntil(fd, '\x03', 1);
    ::close(fd);
    ASSERT_GE(readout.size(), 3u);
    EXPECT_EQ(readout.front(), '\x02');
    const size_t etx = readout.find('\x03');
    ASSERT_NE(etx, std::string::npos);
    // The check covers everything after STX up to and including ETX. With STX at 0 and ETX at
    // index etx, that is etx characters from index 1.
    EXPECT_EQ(MeterProtocol::bcc(readout.substr(1, etx)), static_cast<std::uint8_t>(readout[etx + 1]));
    EXPECT_NE(readout.find("0.0.0(12345678)\r\n"), std::string::npos);
    EXPECT_NE(readout.find("!\r\n\x03"), std::string::npos);

    std::vector<int> bauds;
    // Entries marked 'B' record line speeds the meter saw. The last has to be 9600, and 300 must
    // appear somewhere before it.
    for (const auto &e : meter.byteLog())
        if (e.direction == 'B')
            bauds.push_back(e.baud);
    ASSERT_FALSE(bauds.empty());
    EXPECT_EQ(bauds.back(), 9600);
    EXPECT_NE(std::find(bauds.begin(), bauds.end(), 300), bauds.end());
    EXPECT_NE(meter.byteLogText().find(" R AF\n"), std::string::npos); // "/" with its parity bit
}

// The client shares no code with the simulator, so an error in MeterProtocol cannot cancel itself
// out by standing on both sides. The profile range runs from 00:00 to 01:00 in quarter hours with
// both ends included, which makes the five data lines the script counts.
TEST(MeterSimulator, AnIndependentClientReadsTableAndProfile)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    // A mode C client written straight from the standard: 7E1 characters over
    // an 8-bit link, data readout, then programming mode with password, R5 and break.
    const QString script = QStringLiteral(R"PY(
import socket, sys
def par(b):
    return bytes(c | (0x80 if bin(c & 0x7f).count('1') % 2 else 0) for c in b)
def bcc(b):
    x = 0
    for c in b: x ^= c
    return x
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=5)
buf = b''
def until(term, extra=0):
    global buf
    while True:
        i = buf.find(term)
        if i >= 0 and len(buf) >= i + len(term) + extra:
            out, buf = buf[:i + len(term) + extra], buf[i + len(term) + extra:]
            return out
        d = s.recv(65536)
        if not d: raise SystemExit('closed')
        buf += bytes(c & 0x7f for c in d)
def check(block):
    stx = block.index(b'\x02'); etx = block.index(b'\x03')
    assert bcc(block[stx + 1:etx + 1]) == block[etx + 1], 'bcc'
s.sendall(par(b'/?12345678!\r\n'))
ident = until(b'\n')
assert ident.startswith(b'/') and ident[4:5].isdigit(), ident
s.sendall(par(b'\x060' + ident[4:5] + b'0\r\n'))
table = until(b'\x03', 1)
check(table)
assert b'1.8.0(' in table and b'!\r\n\x03' in table
s.sendall(par(b'/?!\r\n'))
ident = until(b'\n')
s.sendall(par(b'\x060' + ident[4:5] + b'1\r\n'))
p0 = until(b'\x03', 1)
assert p0 == b'\x01P0\x02()\x03' + bytes([bcc(b'P0\x02()\x03')]), p0
body = b'P1\x02(00000000)\x03'
s.sendall(par(b'\x01' + body + bytes([bcc(body)])))
assert until(b'\x06') == b'\x06'
body = b'R5\x02P.01(2612010000;2612010100)\x03'
s.sendall(par(b'\x01' + body + bytes([bcc(body)])))
prof = until(b'\x03', 1)
check(prof)
assert prof.count(b'\r\n(') == 5, prof
body = b'B0\x03'
s.sendall(par(b'\x01' + body + bytes([bcc(body)])))
print('ok')
)PY");
    QProcess proc;
    // With -c, Python puts "-c" in sys.argv[0], so the port arrives as sys.argv[1].
    proc.start(python, {QStringLiteral("-c"), script, QString::number(meter.tcpPort())});
    // The limit is in milliseconds and well above the script's own five-second socket timeout, so
    // a silent meter normally ends the script with an error before this gives up.
    ASSERT_TRUE(proc.waitForFinished(20000));
    // A failed Python assertion ends the script with a non-zero code and leaves its traceback on
    // standard error, which is printed here.
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(proc.readAllStandardOutput().trimmed(), QByteArray("ok"));
}

namespace {
// A plain TCP client of the simulator.
class TcpClient
{
public:
    // A failed connection is only noted, because the ASSERT macros return from the function and
    // cannot be used in a constructor. Tests ask connected() or fail at their first exchange.
    explicit TcpClient(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~TcpClient() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;
    bool connected() const { return m_connected; }
    void send(const std::string &bytes) { ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    // Wire bytes until `until` arrived (on its 7-bit value) and `extra` more.
    std::string readUntil(char until, size_t extra = 0) { return readUntilEither(until, until, extra); }
    // Returns the bytes up to the first of the two characters plus `extra` more, and keeps the
    // rest for the next call. The identification "/VLK5VemraSim\r\n" has its line feed at index
    // 14, so 15 bytes are cut off when extra is 0.
    std::string readUntilEither(char a, char b, size_t extra)
    {
        for (;;) {
            // The search runs on a copy without bit 7, which has the same length, so its index
            // fits m_buf. The caller still receives the bytes as they came and can check their
            // parity.
            std::string masked;
            for (const char c : m_buf)
                masked += static_cast<char>(c & 0x7F);
            const size_t at = masked.find_first_of(std::string{a, b});
            if (at != std::string::npos && m_buf.size() >= at + 1 + extra) {
                const std::string out = m_buf.substr(0, at + 1 + extra);
                m_buf.erase(0, at + 1 + extra);
                return out;
            }
            pollfd p{m_fd, POLLIN, 0};
            // Silence or a closed connection gives an empty string. Bytes that did arrive stay in
            // m_buf, so a later call can still return them.
            if (::poll(&p, 1, 5000) <= 0)
                return {};
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return {};
            m_buf.append(buf, size_t(n));
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::string m_buf;
};

bool anyBit7(const std::string &bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
}

// Puts SOH in front and the block check behind. The body must already end with its ETX, because
// the check counts that character but not SOH.
std::string frame(const std::string &body)
{
    return "\x01" + body + static_cast<char>(MeterProtocol::bcc(body));
}
} // namespace

// Runs the same sign-on twice, once with plain characters both ways and once with even parity both
// ways. The "/" of the identification has five ones, so a reply with parity is bound to show bit 7
// somewhere.
TEST(MeterSimulator, TcpRepliesComeAsAConverterOnA7E1LineDeliversThem)
{
    for (const bool parity : {false, true}) {
        MeterSimulator meter;
        MeterFaults f;
        f.parityReplies = parity;
        meter.setFaults(f);
        std::string error;
        ASSERT_TRUE(meter.startTcp(0, &error)) << error;
        TcpClient client(meter.tcpPort());
        ASSERT_TRUE(client.connected());
        client.send(parity ? MeterProtocol::withEvenParity("/?!\r\n") : std::string("/?!\r\n"));
        const std::string ident = client.readUntil('\n');
        ASSERT_FALSE(ident.empty());
        EXPECT_EQ(anyBit7(ident), parity);
        EXPECT_EQ(ident, parity ? MeterProtocol::withEvenParity("/VLK5VemraSim\r\n") : "/VLK5VemraSim\r\n");
    }
}

TEST(MeterSimulator, NakBringsTheLastMessageAgain)
{
    MeterSimulator meter;
    MeterFaults f;
    f.wrongBccFirst = 1;   // the first readout is spoiled on the line, its repeat is right
    meter.setFaults(f);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    TcpClient client(meter.tcpPort());
    client.send("/?!\r\n");
    EXPECT_EQ(client.readUntil('\n'), "/VLK5VemraSim\r\n");
    // NAK after the identification asks for that line again; the later one asks for the readout.
    // Together they make the two repeats counted at the end.
    client.send("\x15");
    EXPECT_EQ(client.readUntil('\n'), "/VLK5VemraSim\r\n");
    client.send("\x06" "050\r\n");
    const std::string first = client.readUntil('\x03', 1);
    client.send("\x15");
    const std::string second = client.readUntil('\x03', 1);
    ASSERT_GE(second.size(), 3u);
    // The two blocks agree in all but the last byte, which shows that only the block check was
    // spoiled and the data was sent unchanged.
    EXPECT_EQ(first.substr(0, first.size() - 1), second.substr(0, second.size() - 1));
    EXPECT_NE(first.back(), second.back());
    // Leaves out STX at the front and the check byte at the end: of n bytes, n - 2 are counted.
    EXPECT_EQ(MeterProtocol::bcc(second.substr(1, second.size() - 2)), std::uint8_t(second.back()));
    EXPECT_EQ(meter.repeatCount(), 2);
}

TEST(MeterSimulator, EchoIsAWriteOfItsOwnBeforeTheAnswer)
{
    MeterSimulator meter;
    MeterFaults f;
    f.echo = true;
    meter.setFaults(f);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    TcpClient client(meter.tcpPort());
    client.send("/?!\r\n");
    // The echo is read first as a line of its own. Without this read the next one would return the
    // echo in place of the identification.
    EXPECT_EQ(client.readUntil('\n'), "/?!\r\n");
    EXPECT_EQ(client.readUntil('\n'), "/VLK5VemraSim\r\n");
    std::int64_t echoAt = -1;
    std::int64_t answerAt = -1;
    // The log is written just after each send: wait for the answer's entry.
    for (int i = 0; i < 200 && answerAt < 0; ++i) {
        // Polls every 10 ms for at most 200 rounds, about two seconds, and stops when the answer's
        // entry is found.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const auto &e : meter.byteLog()) {
            if (e.direction == 'T' && echoAt < 0)
                echoAt = e.atMs;
            // "V" occurs in the identification but not in the echoed "/?!", so the first one sent
            // belongs to the answer. It has four ones, so a parity bit would not change it either.
            if (e.direction == 'T' && e.byte == 'V' && answerAt < 0)
                answerAt = e.atMs;
        }
    }
    ASSERT_GE(echoAt, 0);
    ASSERT_GE(answerAt, 0);
    EXPECT_GE(answerAt - echoAt, 20); // the standard's shortest reaction time
}

TEST(MeterSimulator, PartialBlocksGoOnWithAckAndComeAgainWithNak)
{
    MeterSimulator meter;
    MeterFaults f;
    // Small enough to split the nine-period profile into at least three blocks. Blocks before the
    // last end in EOT, the last one in ETX.
    f.partialBlockBytes = 60;
    f.promptOperand = "12345678";
    meter.setFaults(f);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    TcpClient client(meter.tcpPort());
    client.send("/?!\r\n");
    client.readUntil('\n');
    client.send("\x06" "051\r\n");
    const std::string prompt = client.readUntil('\x03', 1);
    EXPECT_EQ(prompt, frame(std::string("P0\x02(12345678)\x03")));
    client.send(frame(std::string("P1\x02(00000000)\x03")));
    EXPECT_EQ(client.readUntil('\x06'), "\x06");
    client.send(frame(std::string("R5\x02P.01(2612010000;2612010200)\x03")));
    std::string body;
    int blocks = 0;
    bool repeated = false;
    for (;;) {
        // Either terminator ends a block, and one more byte brings its check character.
        std::string block = client.readUntilEither('\x03', '\x04', 1);
        if (block.empty())
            break;
        const size_t end = block.find_first_of(std::string("\x03\x04", 2));
        if (end == std::string::npos)
            break;
        ASSERT_EQ(block.front(), '\x02');
        // Index 1 to `end` takes in the terminator, so EOT or ETX is part of the check while STX
        // is not.
        ASSERT_EQ(MeterProtocol::bcc(block.substr(1, end)), std::uint8_t(block[end + 1]));
        // Refuses the second block once. Neither body nor the block count moves before the
        // continue, so the block is added only when its repeat arrives.
        if (!repeated && blocks == 1) {
            repeated = true;
            client.send("\x15"); // as if the block check had failed
            continue;
        }
        // Drops STX and the terminator, so the data of the blocks joins without a seam.
        body += block.substr(1, end - 1);
        ++blocks;
        if (block[end] == '\x03')
            break;
        // ACK releases the next block; without it the meter would have nothing to go on with.
        client.send("\x06");
    }
    EXPECT_GE(blocks, 3);
    // A search limited to position 0, which is a test for the beginning of the text.
    EXPECT_EQ(body.rfind("P.01(", 0), 0u);
    // 00:00 to 02:00 in quarter hours is nine periods, plus one heading line. A block lost or
    // taken twice would change the count.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 10); // heading and nine periods, each once
}

// A sign-on that mixes characters with and without their parity bit is dropped and its errors
// counted; one sent wholly in 7-bit form is accepted.
TEST(MeterSimulator, TerminalBytesWithWrongParityAreNotTaken)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startPty(&error)) << error;
    const int fd = ::open(meter.ptyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    setSpeed(fd, B300);
    // A client that adds the parity itself, but forgets it on the serial number.
    const std::string spoiled = parity("/?") + "12345678" + parity("!\r\n");
    ASSERT_EQ(::write(fd, spoiled.data(), spoiled.size()), ssize_t(spoiled.size()));
    pollfd p{fd, POLLIN, 0};
    // A result of 0 means that nothing came within 400 ms. That silence is the expected outcome
    // here.
    EXPECT_EQ(::poll(&p, 1, 400), 0) << "answered a sign-on whose bytes broke the parity";
    EXPECT_EQ(meter.parityErrorCount(), 5); // "1", "2", "4", "7" and "8" have an odd count of ones

    // A client whose port does 7E1: 7-bit characters in, 7-bit characters out.
    const std::string plain = "/?12345678!\r\n";
    // The same five digits with an odd count of ones go out again, but now no byte carries bit 7,
    // so they are not errors and the count stays at 5.
    ASSERT_EQ(::write(fd, plain.data(), plain.size()), ssize_t(plain.size()));
    EXPECT_EQ(readUntil(fd, '\n', 0), "/VLK5VemraSim\r\n");
    ::close(fd);
    EXPECT_EQ(meter.parityErrorCount(), 5);
}

// The acknowledgement is sent while the line is still at 300 baud. The meter has to hold the
// readout back until it sees the client's speed change, or the first bytes would be lost on a real
// line.
TEST(MeterSimulator, AnswersAtTheNewRateOnlyAfterTheClientSwitched)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startPty(&error)) << error;
    const int fd = ::open(meter.ptyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    setSpeed(fd, B300);
    const std::string signOn = parity("/?12345678!\r\n");
    ASSERT_EQ(::write(fd, signOn.data(), signOn.size()), ssize_t(signOn.size()));
    EXPECT_EQ(readUntil(fd, '\n', 0), "/VLK5VemraSim\r\n");
    const std::string ack = parity("\x06" "050\r\n");
    ASSERT_EQ(::write(fd, ack.data(), ack.size()), ssize_t(ack.size()));
    pollfd p{fd, POLLIN, 0};
    // Nothing may be readable during these 300 ms; the readout is first looked for after the
    // switch.
    EXPECT_EQ(::poll(&p, 1, 300), 0) << "answered before the client switched to 9600 baud";
    setSpeed(fd, B9600);
    const std::string readout = readUntil(fd, '\x03', 1);
    ::close(fd);
    EXPECT_NE(readout.find("1.8.0("), std::string::npos);
}

namespace {

// Signs on in programming mode and returns the data of the answer to `read`.
std::string programmingRead(TcpClient &client, const std::string &read)
{
    // Each reply is read before the next message goes out. The client keeps unread bytes, so a
    // skipped reply would satisfy a later wait and shift all the answers by one. The "1" at the
    // end of the acknowledgement asks for programming mode, where "0" asks for the readout.
    client.send("/?!\r\n");
    client.readUntil('\n');
    client.send("\x06" "051\r\n");
    client.readUntil('\x03', 1);
    client.send(frame(std::string("P1\x02(00000000)\x03")));
    client.readUntil('\x06');
    client.send(frame("R5\x02" + read + "\x03"));
    const std::string answer = client.readUntil('\x03', 1);
    const size_t stx = answer.find('\x02');
    const size_t etx = answer.find('\x03');
    // The data lies between STX and ETX. If either is missing, as after a timeout, the result is
    // empty and the caller's comparison fails.
    return stx == std::string::npos || etx == std::string::npos ? std::string() : answer.substr(stx + 1, etx - stx - 1);
}

// Collects the lines that begin with "P", cut after their first ")", so further fields on the line
// are left out. Text after the last line break is ignored.
std::vector<std::string> headerLines(const std::string &data)
{
    std::vector<std::string> headers;
    size_t from = 0;
    for (size_t end = data.find("\r\n"); end != std::string::npos; from = end + 2, end = data.find("\r\n", from)) {
        const std::string line = data.substr(from, end - from);
        if (!line.empty() && line[0] == 'P')
            headers.push_back(line.substr(0, line.find(')') + 1));
    }
    return headers;
}

} // namespace

// Block headers and event records carry their times as meters do: the season
// digit and yymmddhhmmss; where the clock goes back at the end of summer
// time the profile starts a block of its own with the winter digit.
TEST(MeterSimulator, TimesComeWithSecondsAndTheSeasonDigit)
{
    // The zone comes first, because the QDateTime below turns its local 10:00 into seconds by the
    // zone in force.
    ScopedLocalZone zone("Europe/Berlin");
    MeterIdentity identity;
    // The day after the clocks went back on 25 October 2026, so the profile and the events can lie
    // on both sides of the change.
    identity.clock = static_cast<std::time_t>(QDateTime(QDate(2026, 10, 26), QTime(10, 0)).toSecsSinceEpoch());
    MeterSimulator meter(identity);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    std::string profile;
    {
        // The scope closes this connection before the second client signs on for the events.
        TcpClient client(meter.tcpPort());
        profile = programmingRead(client, "P.01(2610250100;2610250400)");
    }
    // The first heading reads as season digit 1, date 261025, time 010000. The second starts at
    // 02:00 with digit 0, since the hour from 02:00 is passed twice that night.
    EXPECT_EQ(headerLines(profile), (std::vector<std::string>{"P.01(1261025010000)", "P.01(0261025020000)"}))
        << profile;
    // 01:00 to 02:45 summer time, then 02:00 to 04:00 winter time.
    EXPECT_EQ(std::count(profile.begin(), profile.end(), '\n'), 2 + 8 + 9) << profile;

    TcpClient client(meter.tcpPort());
    const std::string events = programmingRead(client, "P.200()");
    // The events are 24 hours apart: 11:00 in summer time and 10:00 in winter time are the same
    // hour in UTC, so the last shows an earlier clock time with digit 0.
    EXPECT_EQ(headerLines(events), (std::vector<std::string>{"P.200(1261023110000)", "P.200(1261024110000)",
                                                             "P.200(0261025100000)"}))
        << events;
}

namespace {

// Pairs a gap with a function that finds its offset in the clean bytes. It is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct NoiseAtCase
{
    const char *name;
    NoiseGap gap;
    // Where the noise stands in the clean exchange.
    size_t (*at)(const std::string &clean);
};

class MeterSimulatorNoiseAtTest : public ::testing::TestWithParam<NoiseAtCase>
{
};

} // namespace

// The line noise comes where it is asked for, and nowhere else: a load
// profile read in partial blocks, with the noise at each gap, is the clean
// exchange with the noise at that place.
TEST_P(MeterSimulatorNoiseAtTest, PutsTheNoiseAtItsGapOnly)
{
    const auto cases = readout_noise::allCases(true);
    const auto profile = std::find_if(cases.begin(), cases.end(), [](const readout_noise::Case &c) {
        return c.kind.kind == readout_noise::Kind::Profile;
    });
    ASSERT_NE(profile, cases.end());
    // The exchange without faults is the reference, so the expected text is built from the
    // simulator's own bytes and needs no fixed copy.
    const std::string clean = readout_noise::exchange(profile->kind, {});
    // The case between blocks searches for EOT, so the profile must be long enough to be split.
    ASSERT_NE(clean.find('\x04'), std::string::npos) << "two partial blocks";
    MeterFaults faults;
    faults.lineNoise = "#N#";
    faults.noiseAt = GetParam().gap;
    std::string expected = clean;
    // One insertion into the clean bytes is the whole expectation. Noise that came twice, at
    // another gap or not at all would break the equality.
    expected.insert(GetParam().at(clean), "#N#");
    EXPECT_EQ(readout_noise::exchange(profile->kind, faults), expected);
}

// The added 2 steps over CR LF after the identification, and over EOT and its check byte between
// blocks. The noise therefore stands just before the next message and not inside the last one.
INSTANTIATE_TEST_SUITE_P(
    Gaps, MeterSimulatorNoiseAtTest,
    ::testing::Values(
        NoiseAtCase{"BeforeTheIdentification", NoiseGap::BeforeIdentification, [](const std::string &) { return size_t(0); }},
        NoiseAtCase{"AfterTheIdentification", NoiseGap::AfterIdentification,
                    [](const std::string &clean) { return clean.find("\r\n") + 2; }},
        NoiseAtCase{"BeforeTheAck", NoiseGap::BeforeAck, [](const std::string &clean) { return clean.find('\x06'); }},
        NoiseAtCase{"BetweenBlocks", NoiseGap::BetweenBlocks,
                    [](const std::string &clean) { return clean.find('\x04') + 2; }}),
    [](const ::testing::TestParamInfo<NoiseAtCase> &param) { return std::string(param.param.name); });
