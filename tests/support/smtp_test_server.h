#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server on 127.0.0.1 (python3-aiosmtpd, tests/support/
// smtp_sink.py) in a process of its own, for as long as the object lives.
class SmtpTestServer
{
public:
    enum class Tls { None, StartTls, Implicit };

    struct Options
    {
        Tls tls = Tls::None;
        // "user:password": the server offers AUTH and checks it.
        QString auth;
        // Recipients the server refuses with 550.
        QStringList refused;
    };

    // A message as the server received it.
    struct Received
    {
        QString from;
        QStringList recipients;
        QString login;
        bool tls = false;
        QByteArray content;
    };

    explicit SmtpTestServer(const Options &options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    bool started() const { return m_port != 0; }
    // What failed when the server could not be started.
    QString startError() const { return m_startError; }
    quint16 port() const { return m_port; }
    // The certificate the server presents (for TLS modes): the CA file to trust.
    QString certificateFile() const;
    QList<Received> received() const;
    // The folder the received messages are stored in.
    QString messageFolder() const;

private:
    bool makeCertificate();

    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_startError;
};

// A message's parts as python3's email package reads them, as JSON text:
// {"subject", "from", "to", "bcc", "dateIso", "html",
//  "attachments": [{"name", "size"}]}; "dateIso" is the Date header read by
// email.utils as ISO 8601 with its zone, empty when it cannot be read.
QByteArray parseWithPythonEmail(const QByteArray &content);
