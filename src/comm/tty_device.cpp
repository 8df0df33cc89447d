/*
 * Drives a terminal device without blocking, through a raw-mode descriptor and socket notifiers on
 * the Qt event loop. Received bytes gather in m_readBuffer until readAll() takes them; written
 * bytes wait in m_writeBuffer until the kernel accepts them. open() leaves the speed as it finds
 * it, and setBaudRate() and setFraming() work only on an open device. Closing moves the descriptor
 * to m_closingFd, where a timer gives the kernel's queue time to drain after m_fd is already -1.
 */
#include "comm/tty_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <QFile>

namespace {

constexpr int kDrainPollMs = 5;
constexpr int kDrainWaitsBeforeDiscard = 400;   // about 2 s

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

speed_t speedOf(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 marks an unsupported rate, such as 14400. It must not reach the driver, where it means
    // hanging up the line.
    default: return B0;
    }
}

// Bytes the kernel has accepted but not yet sent. A closed or failing descriptor counts as empty,
// so a dead device does not hold up closing.
qint64 kernelOutputQueue(int fd)
{
    int queued = 0;
    if (fd < 0 || ioctl(fd, TIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

} // namespace

TtyDevice::TtyDevice(QObject *parent) : QObject(parent)
{
    m_closeTimer.setInterval(kDrainPollMs);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // The poll limit keeps a stalled line from holding the descriptor forever: 400 polls of 5
        // ms make 2 s.
        if (kernelOutputQueue(m_closingFd) == 0 || ++m_closeWaits >= kDrainWaitsBeforeDiscard)
            finishClosing(true);
    });
}

TtyDevice::~TtyDevice()
{
    close();
    finishClosing(true);
}

bool TtyDevice::open(const QString &path)
{
    close();
    // close() may leave the old descriptor draining with its lock still held, which would make the
    // flock() below fail when the same path is reopened.
    finishClosing(true);
    m_error.clear();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = errnoText();
        return false;
    }
    // The lock is advisory and stops only programs that also use flock(); TIOCEXCL below makes the
    // kernel refuse further ordinary opens.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno == EWOULDBLOCK ? QStringLiteral("the device is in use by another program") : errnoText();
        ::close(fd);
        return false;
    }
    termios t {};
    if (tcgetattr(fd, &t) != 0) {
        m_error = QStringLiteral("not a terminal device: ") + errnoText();
        ::close(fd);
        return false;
    }
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect still works.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~tcflag_t(CRTSCTS | CSTOPB);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;   // with O_NONBLOCK an empty read gives EAGAIN, not 0
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        m_error = errnoText();
        ::close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    // Drops bytes left over from before this open, which could pass for a reply.
    tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_readBuffer.append(buffer, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            // End of file or an error: the far end is gone.
            const QString message = n == 0 ? QStringLiteral("the device was hung up") : errnoText();
            // Bytes read before the hangup are delivered first. The message is built before this
            // signal because a handler may change errno, and the handler may also close the
            // device, hence the isOpen() test.
            if (!m_readBuffer.isEmpty())
                Q_EMIT readyRead();
            if (isOpen())
                Q_EMIT failed(message);
            return;
        }
        if (!m_readBuffer.isEmpty())
            Q_EMIT readyRead();
    });
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // An idle line is nearly always writable, so the notifier would fire without pause;
    // flushWrites() enables it only while bytes wait.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &TtyDevice::flushWrites);
    return true;
}

void TtyDevice::close()
{
    if (m_fd < 0)
        return;
    m_readNotifier.reset();
    m_writeNotifier.reset();
    // What is still to be sent (a break frame) goes out before the
    // descriptor is closed; closing now could block in the kernel.
    if (!m_writeBuffer.isEmpty()) {
        // One attempt that does not wait; what the kernel does not take is dropped with the
        // buffer.
        const ssize_t n = ::write(m_fd, m_writeBuffer.constData(), size_t(m_writeBuffer.size()));
        if (n > 0)
            m_writeBuffer.remove(0, n);
    }
    m_writeBuffer.clear();
    m_readBuffer.clear();
    // Only one descriptor can drain at a time, so an earlier one is given up before its slot is
    // reused.
    finishClosing(true);
    m_closingFd = m_fd;
    m_fd = -1;
    m_closeWaits = 0;
    if (kernelOutputQueue(m_closingFd) == 0)
        finishClosing(false);
    else
        m_closeTimer.start();
}

void TtyDevice::finishClosing(bool discard)
{
    m_closeTimer.stop();
    if (m_closingFd < 0)
        return;
    // With the output queue emptied, closing the descriptor has nothing left to wait for.
    if (discard)
        tcflush(m_closingFd, TCOFLUSH);
    ::close(m_closingFd);
    m_closingFd = -1;
}

bool TtyDevice::setBaudRate(int baud)
{
    const speed_t speed = speedOf(baud);
    termios t {};
    if (m_fd < 0 || speed == B0 || tcgetattr(m_fd, &t) != 0) {
        m_error = speed == B0 ? QStringLiteral("%1 baud is not a standard rate").arg(baud) : errnoText();
        return false;
    }
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(m_fd, TCSANOW, &t) != 0) {
        m_error = errnoText();
        return false;
    }
    return true;
}

bool TtyDevice::setFraming(Framing framing)
{
    termios t {};
    if (m_fd < 0 || tcgetattr(m_fd, &t) != 0) {
        m_error = errnoText();
        return false;
    }
    // CSIZE is a field of several bits, so the old size is cleared before the new one is set.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_iflag &= ~tcflag_t(INPCK | ISTRIP | PARMRK);
    if (framing == Framing::Bits7Even) {
        t.c_cflag |= CS7 | PARENB;
        t.c_iflag |= INPCK;
    } else {
        t.c_cflag |= CS8;
    }
    if (tcsetattr(m_fd, TCSANOW, &t) != 0) {
        m_error = errnoText();
        return false;
    }
    // tcsetattr() reports success when it could apply any part of the request, so the settings are
    // read back to see whether the driver took this framing.
    termios check {};
    if (tcgetattr(m_fd, &check) != 0)
        return false;
    const tcflag_t wanted = framing == Framing::Bits7Even ? tcflag_t(CS7 | PARENB) : tcflag_t(CS8);
    return (check.c_cflag & (CSIZE | PARENB | PARODD)) == wanted;
}

bool TtyDevice::isPseudoTerminal() const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Unix98 pseudo-terminal slaves have the majors 136 to 143.
    const unsigned int majorNumber = major(st.st_rdev);
    return majorNumber >= 136 && majorNumber <= 143;
}

int TtyDevice::duplicateDescriptor() const
{
    // The caller owns the duplicate and must close it. It shares the flock() lock, which lasts
    // until the last duplicate is closed or the lock is released.
    return m_fd < 0 ? -1 : fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

bool TtyDevice::write(const QByteArray &bytes)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("the device is not open");
        return false;
    }
    // New bytes join the end of the queue, so they cannot overtake earlier ones still waiting.
    m_writeBuffer += bytes;
    flushWrites();
    return m_fd >= 0;
}

void TtyDevice::flushWrites()
{
    while (m_fd >= 0 && !m_writeBuffer.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_writeBuffer.constData(), size_t(m_writeBuffer.size()));
        if (n > 0) {
            m_writeBuffer.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        m_error = errnoText();
        Q_EMIT failed(m_error);
        return;
    }
    // If the kernel takes 6 of 10 bytes, the other 4 stay queued and the notifier calls back here
    // once there is room.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_writeBuffer.isEmpty());
}

qint64 TtyDevice::pendingOutput() const
{
    // Covers both queues, so 0 means that nothing waits here or in the kernel's output queue.
    return m_writeBuffer.size() + kernelOutputQueue(m_fd);
}

QByteArray TtyDevice::readAll()
{
    // Taking the bytes also empties the buffer, so each byte is handed out once.
    return std::exchange(m_readBuffer, {});
}
