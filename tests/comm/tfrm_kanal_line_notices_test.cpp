// The serial line's notices in the channel's language: a pseudo-terminal
// takes neither 7E1 in hardware nor the RS-485 mode that an RS-485 job asks
// for, and the channel says so once each, in Turkish, English or German.
#include "serial_kanal_harness.h"

namespace {

struct NoticeCase
{
    const char *name;
    int dil;
    const char *softwareParity; // a part of the 7E1 notice
    const char *noRs485;        // a part of the RS-485 notice
};

class SerialLineNoticesTest : public SerialKanalTest, public ::testing::WithParamInterface<NoticeCase>
{
};

TEST_P(SerialLineNoticesTest, TheLinesFallbacksAreLoggedOnceInTheChannelsLanguage)
{
    const NoticeCase &c = GetParam();
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    kanal.ISetDil(c.dil);
    bind(kanal);
    kanal.AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    kanal.AddToQueue(job(QStringLiteral("TABLO3"), QStringLiteral("3")));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());
    ASSERT_EQ(dones.size(), 2u);
    ASSERT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();

    const QStringList parity = kanal.logLines().filter(QString::fromUtf8(c.softwareParity));
    ASSERT_EQ(parity.size(), 1) << kanal.logLines().join(u'\n').toStdString();
    EXPECT_TRUE(parity.front().contains(QStringLiteral("COM3"))) << "names the port: " << parity.front().toStdString();
    const QStringList rs485 = kanal.logLines().filter(QString::fromUtf8(c.noRs485));
    ASSERT_EQ(rs485.size(), 1) << kanal.logLines().join(u'\n').toStdString();
    EXPECT_TRUE(rs485.front().contains(QStringLiteral("RS-485"))) << rs485.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SerialLineNoticesTest,
    ::testing::Values(NoticeCase{"Turkish", 0, "donanımda 7E1 desteklemiyor", "sürücüsünde RS-485 kipi yok"},
                      NoticeCase{"English", 1, "does not take 7E1 in hardware", "has no RS-485 mode in its driver"},
                      NoticeCase{"German", 2, "unterstützt 7E1 nicht in der Hardware",
                                 "hat in seinem Treiber keinen RS-485-Modus"}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace
