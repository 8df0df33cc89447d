/*
 * Checks how the SMS sender name is chosen and how the form is posted, against a local HTTP
 * server. The server is scripted with a success and then a 500, so the order of the two posts
 * decides which answer each one meets.
 */
#include "delivery/mail/sms_gateway.h"

#include "delivery/web/http_call.h"

#include "support/http_test_server.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(SmsGateway, SenderNameComesFromTheOriginatorThenTheChannelCode)
{
    EXPECT_EQ(SmsMessageHeader(true, QStringLiteral("VEMRA"), QStringLiteral("C1")), QStringLiteral("VEMRA"));
    EXPECT_EQ(SmsMessageHeader(false, QStringLiteral("VEMRA"), QStringLiteral("C1")), QStringLiteral("C1"));
    // A blank originator counts as none: with no channel code either, the name is empty, not a
    // space.
    EXPECT_EQ(SmsMessageHeader(true, QStringLiteral(" "), QString()), QString());
}

TEST(SmsGateway, PostsTheFormFieldsInOrderAndFailsOnAnErrorStatus)
{
    HttpTestServer server;
    server.script("/sms", {ScriptedAnswer::ok("queued"), ScriptedAnswer::withStatus(500, "Internal Server Error")});
    HttpCall http;
    // The space, ampersand, quotes and non-ASCII letter must survive form encoding. A raw
    // ampersand in p&ss would split the password into two fields.
    SmsGatewayForm form{QStringLiteral("user 1"), QStringLiteral("p&ss"), QStringLiteral("905551112233"),
                        QStringLiteral("Vemra-Lok: \"Gece\" senaryosu tamamlandı."), QString()};

    PostSmsForm(http, server.baseUrl() + QStringLiteral("/sms"), form);
    const QList<RecordedRequest> requests = server.requestsTo("/sms");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QList<QPair<QString, QString>> fields =
        QUrlQuery(QString::fromLatin1(requests[0].body)).queryItems(QUrl::FullyDecoded);
    // The empty message header sends no field, so four remain.
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], qMakePair(QStringLiteral("usercode"), QStringLiteral("user 1")));
    EXPECT_EQ(fields[1], qMakePair(QStringLiteral("password"), QStringLiteral("p&ss")));
    EXPECT_EQ(fields[2].second, QStringLiteral("905551112233"));
    EXPECT_EQ(fields[3].second, form.text);

    form.messageHeader = QStringLiteral("VEMRA");
    try {
        PostSmsForm(http, server.baseUrl() + QStringLiteral("/sms"), form);
        FAIL() << "an error status was taken as sent";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("500")));
        // The error text may name the status but must not leak the password.
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("p&ss")));
    }
    // The refused request is recorded too, and its sender name comes last.
    EXPECT_TRUE(server.requestsTo("/sms")[1].body.endsWith("&msgheader=VEMRA"));
}
