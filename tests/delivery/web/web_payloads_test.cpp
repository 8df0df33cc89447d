/*
 * Compares the JSON that the client posts with bodies written out in full, for five endpoints in
 * two time zones. An endpoint entry pairs a send call with its path and expected text; the test
 * fixes the client's clock, makes the call and reads the body back from the recorded request.
 * Other tests call the body builders directly for offsets, missing names, null flags and numbers
 * that JSON cannot hold. The last ones go through the client again for the wrapper and the switch
 * that turns posting off.
 */
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/web_payloads.h"

#include "web_fixture.h"

#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The instant every golden body is built at, and the reading it carries, in
// a zone three hours east of UTC and in UTC.
struct Zone
{
    const char *name;
    QTimeZone zone;
    const char *suffix; // how the offset is written
};

void PrintTo(const Zone &z, std::ostream *out)
{
    *out << z.name;
}

QDateTime at(const Zone &z, int hour, int minute, int second, int ms)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second, ms), z.zone);
}

QString withSuffix(const char *golden, const Zone &z)
{
    return QString::fromUtf8(golden).replace(QStringLiteral("{Z}"), QString::fromUtf8(z.suffix));
}

// One endpoint: what the client is asked to send, where it must go and the
// exact body ({Z} stands for the zone's offset text).
struct Endpoint
{
    const char *name;
    const char *path;
    // Gets the reading time from the test, while the sending time comes from the client's clock.
    std::function<TWebSyncResult(TKivoWebClient &, const QDateTime &readAt)> send;
    const char *golden;
};

void PrintTo(const Endpoint &e, std::ostream *out)
{
    *out << e.name;
}

const Endpoint kEndpoints[] = {
    {"Reading", "/api/delphi/reading",
     [](TKivoWebClient &c, const QDateTime &t) {
         // The second value is flagged as null, so 2.0 is dropped from the body. The third has no
         // flag and keeps its value, and having no name it is missing from channel_meta. The
         // serial number keeps its blanks in its own member, but the dedupe key holds it trimmed
         // and in lower case.
         return c.SendReadingSync(QStringLiteral(" AB12 "), t, {1.5, 2.0, 3.25}, 7, 3, false,
                                  {QStringLiteral("1.8.0 Aktif T\u00fcketim [kWh]"), QStringLiteral("c2")},
                                  {false, true});
     },
     R"({"serial_number":" AB12 ","meter_id":7,"scenario_id":3,"reading_date":"2024-05-01T12:30:15.250{Z}",)"
     R"("source_table":"MeterData","profile_number":"P.01","sent_at":"2024-05-01T12:45:00.007{Z}",)"
     R"("dedupe_key":"reading|ab12|20240501123015250|3","source":"delphi",)"
     R"("channels":{"c1":1.5,"c2":null,"c3":3.25},)"
     R"("channel_meta":[{"index":1,"name":"1.8.0 Aktif T\u00FCketim [kWh]","value":1.5},{"index":2,"name":"c2","value":null}]})"},
    {"LoadProfile", "/api/delphi/load-profile",
     [](TKivoWebClient &c, const QDateTime &t) {
         // One period with two channels, the second flagged as null. The dedupe key ends with the
         // profile number in lower case and the number of periods, here osf and 1. The value 10.0
         // is written as 10, and channel_meta carries names without values.
         return c.SendLoadProfileSync(QStringLiteral("AB12"), t, {{10.0, 0.125}}, 7, 3, false,
                                      {QStringLiteral("1.8.0"), QStringLiteral("2.8.0")}, QStringLiteral("OSF"),
                                      {{false, true}});
     },
     R"({"serial_number":"AB12","meter_id":7,"scenario_id":3,"profile_date":"2024-05-01T12:30:15.250{Z}",)"
     R"("sent_at":"2024-05-01T12:45:00.007{Z}","dedupe_key":"profile|ab12|20240501123015250|osf|1",)"
     R"("source":"delphi","profile_number":"OSF","source_table":"OsfData",)"
     R"("periods":[{"index":0,"channels":[10,null]}],)"
     R"("channel_meta":[{"index":1,"name":"1.8.0"},{"index":2,"name":"2.8.0"}]})"},
    {"Event", "/api/delphi/events",
     [](TKivoWebClient &c, const QDateTime &t) {
         // Letters outside ASCII are written as escapes with upper-case hex digits, and the slash
         // in the text is escaped too. The expected body is a raw string, so its backslashes are
         // real characters of the JSON.
         return c.SendEventSync(QStringLiteral("AB12"), t, QStringLiteral("P.98"), QStringLiteral("0x0004"),
                                QStringLiteral("Kapak a\u00e7\u0131ld\u0131 / cover"), 7, 3);
     },
     R"({"serial_number":"AB12","meter_id":7,"scenario_id":3,"event_date":"2024-05-01T12:30:15.250{Z}",)"
     R"("event_type":"P.98","event_code":"0x0004","source_table":"MeterEvent",)"
     R"("description":"Kapak a\u00E7\u0131ld\u0131 \/ cover","sent_at":"2024-05-01T12:45:00.007{Z}",)"
     R"("dedupe_key":"event|ab12|20240501123015250|p.98|0x0004","source":"delphi"})"},
    {"ObisSnapshot", "/api/delphi/obis-snapshot",
     [](TKivoWebClient &c, const QDateTime &t) {
         // The value travels as text, so its leading and trailing zeros survive. The group is the
         // last argument but stands in the middle of the body.
         return c.SendObisSnapshotSync(QStringLiteral("AB12"), t, QStringLiteral("1.8.0"), QStringLiteral("*01"),
                                       QStringLiteral("000123.450"), QStringLiteral("kWh"), QStringLiteral("Aktif"),
                                       7, 3, QStringLiteral("Enerji"));
     },
     R"({"serial_number":"AB12","meter_id":7,"scenario_id":3,"meter_datetime":"2024-05-01T12:30:15.250{Z}",)"
     R"("obis_code":"1.8.0","histori_id":"*01","obis_group":"Enerji","source_table":"MeterTable",)"
     R"("val1":"000123.450","exponent":"kWh","description":"Aktif","sent_at":"2024-05-01T12:45:00.007{Z}",)"
     R"("dedupe_key":"obis|ab12|20240501123015250|1.8.0|*01","source":"delphi"})"},
    {"Readout", "/api/delphi/readout",
     [](TKivoWebClient &c, const QDateTime &t) {
         // The record id 41 closes the dedupe key, which keeps two readouts of the same meter and
         // moment apart. This body has no sent_at member, so the clock does not show in it.
         return c.SendReadoutSync(QStringLiteral("AB12"), t, QStringLiteral("TABLO"),
                                  QStringLiteral("/EMH5\r\n1.8.0(000123.450*kWh)\r\n!"), 41, 7, 3);
     },
     R"({"serial_number":"AB12","source_table":"MeterRL","source_record_id":41,"meter_id":7,"scenario_id":3,)"
     R"("reading_date":"2024-05-01T12:30:15.250{Z}","rtype":"TABLO",)"
     R"("readout_text":"\/EMH5\r\n1.8.0(000123.450*kWh)\r\n!","source":"delphi",)"
     R"("dedupe_key":"readout|ab12|20240501123015250|41"})"},
};

const Zone kZones[] = {
    {"Istanbul", QTimeZone("Europe/Istanbul"), "+03:00"},
    {"Utc", QTimeZone::utc(), "Z"},
};

class PayloadGoldenTest : public WebFixture, public ::testing::WithParamInterface<std::tuple<Endpoint, Zone>>
{
};

TEST_P(PayloadGoldenTest, ServerReceivesTheExactBody)
{
    const auto &[endpoint, zone] = GetParam();
    m_server.script(endpoint.path, {ScriptedAnswer::ok("{}")});
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = m_server.baseUrl();
    settings.ApiKey = QStringLiteral("k");
    TKivoWebClient client(settings);
    // The clock's time differs from the reading time in minutes, seconds and milliseconds, so a
    // mix-up of the two would show in the body. The zone is copied under a new name because C++17
    // does not let a lambda capture a structured binding.
    client.setClock([z = zone] { return at(z, 12, 45, 0, 7); });

    const TWebSyncResult result = endpoint.send(client, at(zone, 12, 30, 15, 250));

    EXPECT_TRUE(result.Success) << result.Message.toStdString();
    const QList<RecordedRequest> requests = m_server.requestsTo(endpoint.path);
    ASSERT_EQ(requests.size(), 1);
    // Compared as text and not as parsed JSON, so member order, number format and escapes are all
    // part of the check.
    EXPECT_EQ(QString::fromUtf8(requests[0].body), withSuffix(endpoint.golden, zone));
}

// Five endpoints times two zones make ten tests, with names such as ReadingIstanbul.
INSTANTIATE_TEST_SUITE_P(Endpoints, PayloadGoldenTest,
                         ::testing::Combine(::testing::ValuesIn(kEndpoints), ::testing::ValuesIn(kZones)),
                         [](const ::testing::TestParamInfo<std::tuple<Endpoint, Zone>> &param) {
                             return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

class PayloadClientTest : public WebFixture
{
};

// Used both as the reading time and as the sending time. In a dedupe key it becomes
// 20240501123015250: date, time and milliseconds without separators.
const QDateTime kFixed(QDate(2024, 5, 1), QTime(12, 30, 15, 250), QTimeZone::utc());

TEST(WebPayloads, OffsetsWestAndHalfHoursAreWrittenWithSignAndMinutes)
{
    // The offset is -210 minutes. The sign must appear once, in front, since dividing by 60 leaves
    // -3 hours and -30 minutes, both negative.
    const QDateTime west(QDate(2024, 1, 15), QTime(8, 0), QTimeZone("America/St_Johns"));
    EXPECT_EQ(isoLocalTimeText(west), QStringLiteral("2024-01-15T08:00:00.000-03:30"));
    const QDateTime india(QDate(2024, 1, 15), QTime(8, 0, 0, 5), QTimeZone("Asia/Kolkata"));
    EXPECT_EQ(isoLocalTimeText(india), QStringLiteral("2024-01-15T08:00:00.005+05:30"));
}

TEST(WebPayloads, DedupeKeyTrimsAndLowersEveryPart)
{
    EXPECT_EQ(MakeDedupeKey(QStringLiteral("reading"), QStringLiteral(" AB12 "), kFixed, QStringLiteral(" 16 ")),
              QStringLiteral("reading|ab12|20240501123015250|16"));
}

TEST(WebPayloads, EmptyNamesLeaveOutChannelMetaInBothBodies)
{
    // Empty names must remove the member itself, not leave an empty list behind.
    const QString reading = toJsonText(readingBody(QStringLiteral("S"), kFixed, {1.0}, 1, 0, {}, {}, kFixed));
    const QString profile =
        toJsonText(loadProfileBody(QStringLiteral("S"), kFixed, {{1.0}}, 1, 0, {}, QStringLiteral("P.02"), {}, kFixed));
    EXPECT_FALSE(reading.contains(QLatin1String("channel_meta")));
    EXPECT_FALSE(profile.contains(QLatin1String("channel_meta")));
}

struct ProfileNumberCase
{
    const char *number;
    const char *expectedTail; // what follows "source":"delphi"
};

class ProfileNumberTest : public ::testing::TestWithParam<ProfileNumberCase>
{
};

TEST_P(ProfileNumberTest, NamesTheSourceTable)
{
    const QString body = toJsonText(loadProfileBody(QStringLiteral("S"), kFixed, {}, 1, 0, {},
                                                    QString::fromUtf8(GetParam().number), {}, kFixed));
    EXPECT_TRUE(body.contains(QString::fromUtf8(GetParam().expectedTail))) << body.toStdString();
}

// The number osf is matched without regard to case, but written as it was given. Any other number
// here names MeterDataExt, and an empty one leaves out both the number and the table, so periods
// follows source directly.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ProfileNumberTest,
    ::testing::Values(ProfileNumberCase{"osf", R"("source":"delphi","profile_number":"osf","source_table":"OsfData","periods")"},
                      ProfileNumberCase{"P.02", R"("source":"delphi","profile_number":"P.02","source_table":"MeterDataExt","periods")"},
                      ProfileNumberCase{"", R"("source":"delphi","periods")"}));

TEST(WebPayloads, MissingPeriodFlagsCountAsNotNull)
{
    // There is one flag for two periods. It nulls the first channel of the first period; the rest
    // of that period and the whole second period have no flag and keep their values.
    const QString body = toJsonText(loadProfileBody(QStringLiteral("S"), kFixed, {{1.0, 2.0, 3.0}, {4.0}}, 1, 0, {},
                                                    QStringLiteral("P.02"), {{true}}, kFixed));
    EXPECT_TRUE(body.contains(QLatin1String(R"("periods":[{"index":0,"channels":[null,2,3]},{"index":1,"channels":[4]}])")))
        << body.toStdString();
    // The key ends with the period count, which is 2 here.
    EXPECT_TRUE(body.contains(QLatin1String("|p.02|2\""))) << body.toStdString();
}

TEST(WebPayloads, ValuesThatAreNotFiniteAreNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no way to write NaN or infinity, so both become null and the channel keeps its
    // place. The third value shows how a small number is written, with a two-digit exponent.
    const QString body =
        toJsonText(readingBody(QStringLiteral("S"), kFixed, {nan, inf, 1e-7}, 1, 0, {}, {}, kFixed));
    EXPECT_TRUE(body.contains(QLatin1String(R"("channels":{"c1":null,"c2":null,"c3":1e-07})"))) << body.toStdString();
}

TEST_F(PayloadClientTest, WrapperHoldsTheWholeBodyAsItsOnlyMember)
{
    m_server.script("/api/delphi/reading", {ScriptedAnswer::ok()});
    m_server.script("/api/delphi/load-profile", {ScriptedAnswer::ok()});
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = m_server.baseUrl();
    TKivoWebClient client(settings);
    // Needed for the exact comparison below: the expected body is built with kFixed as its sending
    // time.
    client.setClock([] { return kFixed; });

    // The argument true asks for the wrapper; the golden calls pass false there.
    ASSERT_TRUE(client.SendReadingSync(QStringLiteral("S"), kFixed, {1.0}, 1, 2, true, {}, {}).Success);
    ASSERT_TRUE(client.SendLoadProfileSync(QStringLiteral("S"), kFixed, {{1.0}}, 1, 2, true, {}, QStringLiteral("OSF"), {})
                    .Success);

    const QString plainReading = toJsonText(readingBody(QStringLiteral("S"), kFixed, {1.0}, 1, 2, {}, {}, kFixed));
    EXPECT_EQ(QString::fromUtf8(m_server.requestsTo("/api/delphi/reading").at(0).body),
              QStringLiteral("{\"WebPostRowData\":") + plainReading + QLatin1Char('}'));
    EXPECT_TRUE(m_server.requestsTo("/api/delphi/load-profile").at(0).body.startsWith(
        "{\"WebPostRowData\":{\"serial_number\":\"S\""));
}

TEST_F(PayloadClientTest, SendersWithWebPostingOffSendAndQueueNothing)
{
    switchWeb(false);
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = m_server.baseUrl();
    TKivoWebClient client(settings);
    // Goes through the whole endpoint table, so an entry added there is also checked with posting
    // switched off.
    for (const Endpoint &endpoint : kEndpoints) {
        const TWebSyncResult result = endpoint.send(client, kFixed);
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(result.HttpCode, 0);
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(outboxRows().empty());
}

} // namespace
