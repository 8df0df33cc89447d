#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <string>

// A failure of the link (write refused, connection reset). Its text is what the
// result words carry after their prefix.
class IecLinkError : public std::runtime_error
{
public:
    explicit IecLinkError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// The byte link an exchange runs over (a TCP connection, a serial line, a
// scripted fake). Used by one thread at a time; requestStop may come from any
// thread and must break a wait or a pause at once.
class IecByteLink
{
public:
    enum class Wait { Data, Timeout, Error, Stopped };

    virtual ~IecByteLink() = default;

    // Writes all bytes; throws IecLinkError on failure.
    virtual void send(const QByteArray &bytes) = 0;
    // Waits at most timeoutMs for bytes and appends what arrived to out. The
    // peer closing the link is an Error with a message.
    virtual Wait waitForData(int timeoutMs, QByteArray &out, QString &error) = 0;
    virtual bool isConnected() const = 0;
    // Closes the link; errors are swallowed.
    virtual void disconnect() = 0;
    // Sleeps, unless a stop was requested; a stop ends the sleep at once.
    virtual void pause(int ms) = 0;
    virtual bool stopRequested() const = 0;

protected:
    IecByteLink() = default;
    IecByteLink(const IecByteLink &) = default;
    IecByteLink &operator=(const IecByteLink &) = default;
};
