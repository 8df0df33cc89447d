#pragma once

#include "delivery/mail/mail_message.h"

#include <QString>

#include <atomic>

// How the e-mail step reaches its SMTP server.
struct SmtpSettings
{
    QString host;
    int port = 587;
    // Port 465: the connection starts encrypted. Any other port: STARTTLS
    // when the server offers it; when a password is to be sent, a server
    // without STARTTLS is refused instead of receiving it in clear.
    bool useTls = true;
    // False: no AUTH command, whatever user and password hold.
    bool authenticate = true;
    QString user;
    QString password;
    int connectTimeoutMs = 10000;
    // The longest time without a byte from the server.
    int readTimeoutMs = 30000;
    // Certificates to trust in place of the system's (tests).
    QString caFile;
    // The port whose connections start encrypted (tests move it).
    int implicitTlsPort = 465;
    // When set and raised, a connection or a sending under way is abandoned
    // within about a second (the program is ending).
    const std::atomic_bool *cancel = nullptr;
};

// One SMTP connection over libcurl, reused for every message of a step.
// Blocking: worker threads only. Certificates and host names are verified;
// TLS 1.2 is used.
class SmtpClient
{
public:
    explicit SmtpClient(SmtpSettings settings);
    ~SmtpClient();
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Opens the connection (greeting, EHLO, TLS, authentication) and checks
    // it with NOOP. Throws MailError naming the server and the reason.
    void connect();
    // Sends one message to its To address and its blind copies. Throws
    // MailError with the server's answer when the message is refused.
    void send(const MailMessage &message);

private:
    void prepare();
    void perform(const QString &what);

    SmtpSettings m_settings;
    QString m_url;
    void *m_curl = nullptr;
};
