/*
 * Checks which addresses count as plain HTTP to another computer, and that using one leaves a
 * single warning in the web log. The address table calls the predicate directly and needs no
 * fixture. The log tests register their own hub as the process hub, because the warning calls take
 * no hub argument, then flush that hub and read its web memo. One test calls the warning function
 * itself, the other reaches it through a client request.
 */
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/plain_http_warning.h"
#include "util/log_hub.h"

#include "web_fixture.h"

namespace {

struct AddressCase
{
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters and
    // digits.
    const char *name;
    const char *url;
    bool warned;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AddressCase.
void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << c.name;
}

class PlainHttpAddresses : public ::testing::TestWithParam<AddressCase>
{
};

// The lines the web log got, after the hub's batch.
QStringList webLogLines(LogHub &hub)
{
    // Lines still held in the batch would be missed without this flush, and the check for an empty
    // log would prove nothing.
    hub.OtoLogFlushTimerTimer();
    return hub.memoLines(LogMemo::WebStatus);
}

class PlainHttpWarning : public WebFixture
{
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        m_hub.makeProcessHub();
    }
    LogHub m_hub;
};

} // namespace

TEST_P(PlainHttpAddresses, WarnOnlyForPlainHttpToAnotherComputer)
{
    EXPECT_EQ(isPlainHttpToOtherComputer(QLatin1String(GetParam().url)), GetParam().warned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainHttpAddresses,
    ::testing::Values(AddressCase{"ServiceDefault", "http://127.0.0.1:5000", false},
                      AddressCase{"AnyLoopbackAddress", "http://127.8.9.10/api", false},
                      AddressCase{"LocalhostAnyCase", "HTTP://LocalHost:5000/", false},
                      AddressCase{"Ipv6Loopback", "http://[::1]:5000", false},
                      AddressCase{"HttpsToAnotherHost", "https://meters.example.com", false},
                      AddressCase{"HttpToAnotherHost", "http://meters.example.com:8080/x", true},
                      AddressCase{"HttpSchemeInUpperCase", "HTTP://10.1.2.3", true},
                      AddressCase{"HttpToLanAddress", "http://192.168.1.20:5000", true},
                      AddressCase{"HttpToIpv6Address", "http://[2001:db8::5]/", true},
                      AddressCase{"LookalikeOfLocalhost", "http://localhost.example.com", true},
                      AddressCase{"NoSchemeIsPlainHttp", "meters.example.com:5000/api", true},
                      AddressCase{"NoSchemeToThisComputer", "127.0.0.1:5000", false}),
    [](const ::testing::TestParamInfo<AddressCase> &p) { return std::string(p.param.name); });

TEST_F(PlainHttpWarning, SaidOnceInTheWebLogNamingTheHost)
{
    warnOnceIfPlainHttpToOtherComputer(QStringLiteral("http://127.0.0.1:5000/api/delphi/health"));
    EXPECT_TRUE(webLogLines(m_hub).isEmpty()) << "the service's own default stays silent";

    // Three calls with one address must give one line. The host appears in no other test here, so
    // an earlier warning cannot silence it.
    for (int i = 0; i < 3; ++i)
        warnOnceIfPlainHttpToOtherComputer(QStringLiteral("http://once.example.org:5000/api/delphi/reading"));
    const QStringList lines = webLogLines(m_hub);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QLatin1String("once.example.org"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QLatin1String("[WEB]"))) << lines.front().toStdString();
}

TEST_F(PlainHttpWarning, ClientRequestToAnotherComputerIsWarnedBeforeItLeaves)
{
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = QStringLiteral("http://192.0.2.1:9"); // a documentation address: nothing answers
    settings.ApiKey = QStringLiteral("k-secret");
    // Keeps the wait short, since the request can only fail.
    settings.TimeoutMS = 200;
    TKivoWebClient client(settings);
    EXPECT_FALSE(client.TestConnection().Success);
    const QStringList lines = webLogLines(m_hub);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QLatin1String("192.0.2.1")));
    // The warning names the host but must never carry the API key into the log.
    EXPECT_FALSE(lines.front().contains(QLatin1String("k-secret")));
}
