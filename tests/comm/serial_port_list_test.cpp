/*
 * Covers two parts of the port and connection handling: the COM numbers given to serial devices,
 * and the texts shown for socket errors. The numbering tests pass in a made-up device list and
 * compare the names returned with the aliases kept in the settings. Those aliases carry over from
 * one call to the next within a test, so the order of the calls matters. The error tests go from
 * Qt error to Winsock code to text in a given language.
 */
#include "comm/serial_device_table.h"
#include "comm/serial_port_list.h"
#include "comm/socket_error_texts.h"
#include "platform/settings_store.h"
#include "support/station_fixture.h"

namespace {

class SerialPortListTest : public StationFixture
{
protected:
    QStringList list(const QStringList &devices) const
    {
        // The device search is handed over as a function, so no real hardware is looked at.
        return SerialPortList::comPortNames([devices] { return devices; });
    }
    QString stored(int n) const
    {
        return settingsStore().read(SerialDeviceTable::settingsKey(), QStringLiteral("COM%1").arg(n));
    }
};

} // namespace

TEST_F(SerialPortListTest, BuiltInPortsKeepTheirNumbersAndNewPortsTakeTheNextFreeOneForGood)
{
    // ttyS0 and ttyS2 hold COM1 and COM3 by their own numbers. ttyUSB0 therefore takes COM2, and
    // ttyACM0 skips the held 3 and takes COM4.
    const QStringList first = list({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"),
                                    QStringLiteral("/dev/ttyS2"), QStringLiteral("/dev/ttyACM0")});
    EXPECT_EQ(first, (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                                  QStringLiteral("COM4")}));
    EXPECT_TRUE(stored(1).isEmpty()); // implicit, nothing stored
    EXPECT_EQ(stored(2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(stored(4), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(SerialDeviceTable::devicePath(2), QStringLiteral("/dev/ttyUSB0"));

    // The adapter unplugged: it leaves the list, and comes back under its name.
    EXPECT_EQ(list({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyACM0")}),
              (QStringList{QStringLiteral("COM1"), QStringLiteral("COM4")}));
    // ttyS0 is absent and COM1 was never stored, so the number is free for ttyUSB1. The result
    // follows the order of the devices, not of the numbers.
    EXPECT_EQ(list({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")}),
              (QStringList{QStringLiteral("COM2"), QStringLiteral("COM1")}));
    EXPECT_EQ(stored(1), QStringLiteral("/dev/ttyUSB1"));
}

TEST_F(SerialPortListTest, AnAliasSetByHandWinsOverTheImplicitNumber)
{
    // With COM1 stored for another device, ttyS0 loses its implicit number. It takes the next free
    // one, COM2, and that one is stored.
    SerialDeviceTable::setDevicePath(1, QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(list({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB7")}),
              (QStringList{QStringLiteral("COM2"), QStringLiteral("COM1")}));
    EXPECT_EQ(stored(2), QStringLiteral("/dev/ttyS0"));
}

TEST_F(SerialPortListTest, NoPortsGiveAnEmptyList)
{
    EXPECT_TRUE(list({}).isEmpty());
    // An empty function object counts as no devices and is not called.
    EXPECT_TRUE(SerialPortList::comPortNames(nullptr).isEmpty());
}

struct SocketErrorCase
{
    int code;
    int dil;
    const char *text;
};

class SocketErrorTextTest : public ::testing::TestWithParam<SocketErrorCase>
{
};

TEST_P(SocketErrorTextTest, TextByLanguage)
{
    const SocketErrorCase &c = GetParam();
    // The expected texts hold Turkish letters, so they are decoded as UTF-8 and not as Latin-1.
    EXPECT_EQ(socketErrorText(c.code, c.dil), QString::fromUtf8(c.text));
}

// Trailing blanks belong to the expected texts. Codes 10058 and 10053 share one text in language
// 0, and codes without a text, such as 10013 and 0, give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Codes, SocketErrorTextTest,
    ::testing::Values(SocketErrorCase{10061, 2, "TCP-IP EConnRefused"},
                      SocketErrorCase{10061, 0, "TCP-IP bağlantı reddedildi"},
                      SocketErrorCase{10058, 0, "TCP-IP bağlantı kapatıldı"},
                      SocketErrorCase{10053, 0, "TCP-IP bağlantı kapatıldı"},
                      SocketErrorCase{10037, 1, "TCP-IP EAlReady "},
                      SocketErrorCase{10101, 0, "TCP-IP EDiscOn "},
                      SocketErrorCase{10065, 0, "TCP-IP Modeme ulaşılamıyor. Internet bağlı olmayabilirsiniz wi-fi "
                                                "internet bağlantınızı kontrol ediniz "},
                      SocketErrorCase{10013, 0, ""}, SocketErrorCase{0, 1, ""}));

TEST(SocketErrorLine, TextBlankAndSystemDate)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString line = pwsErrorLine(10065, 0, now);
    EXPECT_TRUE(line.startsWith(socketErrorText(10065, 0) + QLatin1Char(' ')));
    EXPECT_TRUE(line.endsWith(QLocale::system().toString(now, QLocale::ShortFormat)));
    // Code 1 has no text, so the line begins with the separating blank.
    EXPECT_TRUE(pwsErrorLine(1, 0, now).startsWith(QLatin1Char(' ')));
}

TEST(SocketErrorLine, QtErrorsMapToTheNearestWinsockCode)
{
    EXPECT_EQ(socketErrorText(winsockCodeFor(QAbstractSocket::ConnectionRefusedError), 1),
              QStringLiteral("TCP-IP EConnRefused"));
    EXPECT_EQ(socketErrorText(winsockCodeFor(QAbstractSocket::SocketTimeoutError), 1),
              QStringLiteral("TCP-IP ETimedOut"));
    EXPECT_EQ(winsockCodeFor(QAbstractSocket::RemoteHostClosedError), 10053);
    // An error with no counterpart becomes 0, the code whose text is empty.
    EXPECT_EQ(winsockCodeFor(QAbstractSocket::UnknownSocketError), 0);
}
