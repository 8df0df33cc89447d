/*
 * Runs a Python SMTP sink as a child process and deals with it through its command line, its
 * standard streams and a temporary folder. The constructor turns the options into arguments, makes
 * a certificate for the TLS modes and waits for the child to announce its port. Messages come back
 * as pairs of files, a JSON envelope and the raw mail, which received() reads afresh on each call.
 * A separate function passes a mail through Python's email package, so that tests can check it
 * with another parser.
 */
#include "support/smtp_test_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QString sinkScript()
{
    return QStringLiteral(VEMRA_TEST_SUPPORT_DIR "/smtp_sink.py");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SmtpTestServer::SmtpTestServer(const Options &options)
{
    QDir().mkpath(messageFolder());
    QStringList arguments{sinkScript(), QStringLiteral("--dir"), messageFolder()};
    if (options.tls != Tls::None) {
        // Comes before the start, since the child is given the paths of both files; on failure the
        // start error is already set.
        if (!makeCertificate())
            return;
        arguments << QStringLiteral("--mode")
                  << (options.tls == Tls::StartTls ? QStringLiteral("starttls") : QStringLiteral("implicit"))
                  << QStringLiteral("--cert") << certificateFile() << QStringLiteral("--key")
                  << m_folder.filePath(QStringLiteral("key.pem"));
    }
    if (!options.auth.isEmpty())
        arguments << QStringLiteral("--auth") << options.auth;
    // The list travels as one comma-separated argument, so a recipient must not contain a comma.
    if (!options.refused.isEmpty())
        arguments << QStringLiteral("--refuse") << options.refused.join(u',');

    m_process.start(kPython, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_startError = m_process.errorString();
        return;
    }
    QByteArray output;
    // The line may arrive in pieces, so output is gathered up to a newline. The loop also ends
    // when 15 s pass without new output or the child exits.
    while (!output.contains('\n') && m_process.waitForReadyRead(15000))
        output += m_process.readAllStandardOutput();
    // For "READY 2525\n", mid(6) drops the word and its space and trimmed() the newline, which
    // leaves 2525.
    if (output.startsWith("READY "))
        m_port = static_cast<quint16>(output.mid(6).trimmed().toUInt());
    else
        m_startError = QString::fromUtf8(output + m_process.readAllStandardError());
}

SmtpTestServer::~SmtpTestServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The child sees the end of its standard input and has 5 s to leave by itself before it is
    // killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool SmtpTestServer::makeCertificate()
{
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so it can be loaded unattended. The address is
    // also given as a subject alternative name, where TLS clients look when they check an IP host.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   m_folder.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certificateFile()});
    // waitForFinished() is also false when openssl could not be started at all.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_startError = QStringLiteral("openssl: ") + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}

QString SmtpTestServer::certificateFile() const
{
    return m_folder.filePath(QStringLiteral("cert.pem"));
}

QString SmtpTestServer::messageFolder() const
{
    return m_folder.filePath(QStringLiteral("messages"));
}

QList<SmtpTestServer::Received> SmtpTestServer::received() const
{
    QList<Received> messages;
    const QDir folder(messageFolder());
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        // An unreadable or malformed envelope gives an empty object, and so a message with empty
        // fields instead of an error.
        const QJsonObject envelope = QJsonDocument::fromJson(readFile(folder.filePath(name))).object();
        Received message;
        message.from = envelope.value(QStringLiteral("from")).toString();
        for (const QJsonValue &to : envelope.value(QStringLiteral("rcpt")).toArray())
            message.recipients << to.toString();
        message.login = envelope.value(QStringLiteral("login")).toString();
        message.tls = envelope.value(QStringLiteral("tls")).toBool();
        // The mail lies beside its envelope under the same base name: "1.json" goes with "1.eml".
        QString eml = name;
        eml.replace(QStringLiteral(".json"), QStringLiteral(".eml"));
        message.content = readFile(folder.filePath(eml));
        messages << message;
    }
    return messages;
}

QByteArray parseWithPythonEmail(const QByteArray &content)
{
    // A part with a file name counts as an attachment even if it is HTML, and its size is that of
    // the decoded bytes. Of several unnamed HTML parts the last one wins.
    static const QString script = QStringLiteral(R"(
import email, email.policy, email.utils, json, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
html = ''
attachments = []
for part in m.walk():
    if part.get_content_maintype() == 'multipart':
        continue
    if part.get_filename():
        attachments.append({'name': part.get_filename(), 'size': len(part.get_payload(decode=True))})
    elif part.get_content_type() == 'text/html':
        html = part.get_content()
try:
    sent = email.utils.parsedate_to_datetime(str(m['date'])).isoformat()
except (TypeError, ValueError, IndexError):
    sent = ''
print(json.dumps({'subject': str(m['subject']), 'from': str(m['from']), 'to': str(m['to']),
                  'bcc': str(m['bcc'] or ''), 'dateIso': sent,
                  'html': html, 'attachments': attachments}))
)");
    QProcess python;
    python.start(kPython, {QStringLiteral("-c"), script});
    python.write(content);
    // The script reads its input to the end, so it would print nothing while this channel stayed
    // open.
    python.closeWriteChannel();
    python.waitForFinished(20000);
    return python.readAllStandardOutput();
}
