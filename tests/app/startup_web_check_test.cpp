/*
 * Runs the start-up check of the web service against settings written to Mail.ini and looks at its
 * optional result. An empty result means the settings were incomplete; otherwise the result tells
 * success or failure with a message. Each call goes by the file as it then stands, so a test
 * rewrites Mail.ini between calls.
 */
#include "app/startup_web_check.h"
#include "db/tf_dm.h"
#include "delivery/web/web_fixture.h"

#include <QFile>

namespace {

class StartupWebCheckTest : public WebFixture
{
protected:
    // WriteOnly empties the file first, so a second call replaces the settings instead of adding
    // to them.
    void writeMailIni(const QByteArray &web)
    {
        QFile file(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Web]\r\n" + web);
    }
};

} // namespace

TEST_F(StartupWebCheckTest, IncompleteSettingsEndWithoutALine)
{
    EXPECT_FALSE(runStartupWebCheck(ConnectionParams()).has_value());
    writeMailIni("WebEtkin=1\r\nWebServerUrl=http://127.0.0.1:1\r\n");
    EXPECT_FALSE(runStartupWebCheck(ConnectionParams()).has_value());
}

TEST_F(StartupWebCheckTest, MatchingCountsAreReportedAndAnUnreachableServiceIsNotAnError)
{
    TfDm dm;
    HttpTestServer server;
    server.script("/api/delphi/metrics", {ScriptedAnswer::ok(R"({"metrics":{"devices":{"total_delphi":0}}})")});
    writeMailIni("WebEtkin=1\r\nWebServerUrl=" + server.baseUrl().toUtf8() + "\r\nWebApiKey=key-1\r\n");
    const std::optional<TWebSyncResult> match = runStartupWebCheck(dm.conQDB1().params());
    ASSERT_TRUE(match.has_value());
    EXPECT_TRUE(match->Success);
    EXPECT_EQ(match->Message, QStringLiteral("meter_count_match(local=0 remote=0)"));

    writeMailIni("WebEtkin=1\r\nWebServerUrl=http://127.0.0.1:" + QByteArray::number(HttpTestServer::refusedPort())
                 + "\r\nWebApiKey=key-1\r\n");
    const std::optional<TWebSyncResult> down = runStartupWebCheck(dm.conQDB1().params());
    ASSERT_TRUE(down.has_value());
    EXPECT_FALSE(down->Success);
    // The connection is refused before any HTTP answer, so the code stays 0.
    EXPECT_EQ(down->HttpCode, 0);
    EXPECT_FALSE(down->Message.contains(QStringLiteral("key-1")));
}
