// The meter simulator checked on its own: on a pseudo-terminal with a plain
// POSIX client that changes the line speed as a mode C client does, and on TCP
// against an independent client written in Python from the standard.
#include "support/meter_simulator.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::string parity(const std::string &text)
{
    return MeterProtocol::withEvenParity(text);
}

// Reads until the 7-bit form of what arrived holds `until` followed by extra bytes.
std::string readUntil(int fd, char until, size_t extra)
{
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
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
    const std::string ack = parity("\x06" "050\r\n");
    ASSERT_EQ(::write(fd, ack.data(), ack.size()), static_cast<ssize_t>(ack.size()));
    const std::string readout = readUntil(fd, '\x03', 1);
    ::close(fd);
    ASSERT_GE(readout.size(), 3u);
    EXPECT_EQ(readout.front(), '\x02');
    const size_t etx = readout.find('\x03');
    ASSERT_NE(etx, std::string::npos);
    EXPECT_EQ(MeterProtocol::bcc(readout.substr(1, etx)), static_cast<std::uint8_t>(readout[etx + 1]));
    EXPECT_NE(readout.find("0.0.0(12345678)\r\n"), std::string::npos);
    EXPECT_NE(readout.find("!\r\n\x03"), std::string::npos);

    std::vector<int> bauds;
    for (const auto &e : meter.byteLog())
        if (e.direction == 'B')
            bauds.push_back(e.baud);
    ASSERT_FALSE(bauds.empty());
    EXPECT_EQ(bauds.back(), 9600);
    EXPECT_NE(std::find(bauds.begin(), bauds.end(), 300), bauds.end());
    EXPECT_NE(meter.byteLogText().find(" R AF\n"), std::string::npos); // "/" with its parity bit
}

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
    proc.start(python, {QStringLiteral("-c"), script, QString::number(meter.tcpPort())});
    ASSERT_TRUE(proc.waitForFinished(20000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(proc.readAllStandardOutput().trimmed(), QByteArray("ok"));
}
