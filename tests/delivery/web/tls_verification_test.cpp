/*
 * Starts a local TLS server whose certificate no authority has signed, points the web client at it
 * and expects the connection test to fail over the certificate. The server object holds the key
 * files and the openssl process together, so both last as long as the test's local variable. Its
 * start method must succeed before the port is used. Where the tool cannot run, the test is
 * skipped and not failed.
 */
#include "delivery/web/kivo_web_client.h"

#include "web_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// A TLS server on 127.0.0.1 with a self-signed certificate, run by the
// openssl command-line tool.
class SelfSignedServer
{
public:
    bool start()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !m_dir.isValid())
            return false;
        QProcess make;
        make.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                             QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                             QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                             QStringLiteral("-out"), m_dir.filePath(QStringLiteral("cert.pem"))});
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            return false;
        // The port has to be chosen here because the server is told its port on the command line.
        m_port = HttpTestServer::refusedPort();
        m_server.start(openssl, {QStringLiteral("s_server"), QStringLiteral("-quiet"), QStringLiteral("-www"),
                                 QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                                 QStringLiteral("-cert"), m_dir.filePath(QStringLiteral("cert.pem")),
                                 QStringLiteral("-key"), m_dir.filePath(QStringLiteral("key.pem"))});
        if (!m_server.waitForStarted(10000))
            return false;
        // A started process may not be listening yet, so the port is probed up to 100 times. The
        // 100 ms wait for the process to end doubles as the pause between probes and notices a
        // server that gave up early.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(100))
                return true;
            m_server.waitForFinished(100);
            if (m_server.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    ~SelfSignedServer()
    {
        // Runs before the members are destroyed, so the process has been told to stop before the
        // folder with its certificate goes.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
};

class TlsVerificationTest : public WebFixture
{
};

TEST_F(TlsVerificationTest, UntrustedCertificateIsRefusedAndTheKeyNeverSent)
{
    SelfSignedServer server;
    if (!server.start())
        GTEST_SKIP() << "the openssl tool could not run a TLS server here";
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    settings.ApiKey = QStringLiteral("k-tls");
    settings.RetryMax = 0;
    TKivoWebClient client(settings);
    const TWebSyncResult result = client.TestConnection();
    EXPECT_FALSE(result.Success);
    // Code 0 means that no HTTP answer was received at all, as the handshake comes before any
    // request.
    EXPECT_EQ(result.HttpCode, 0);
    EXPECT_TRUE(result.Message.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << result.Message.toStdString();
}

} // namespace
