/*
 * Pins the exact JSON text and member order sent to the web service. The first tests cover the
 * writer: escaping, numbers and compact output. The others build the objects for one meter and for
 * a deletion and compare names, order and a few values.
 */
#include "delivery/web/json_text.h"
#include "delivery/web/meter_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(JsonText, EscapesAsTheServiceExpects)
{
    const QString text = QStringLiteral("a\"b\\c/d\b\t\n\f\r") + QChar(1) + QChar(0x7F) + QChar(0xE7)
                         + QChar(0x20AC);
    EXPECT_EQ(toJsonText(jsonString(text)).toStdString(),
              R"("a\"b\\c\/d\b\t\n\f\r\u0001)" "\x7F" R"(\u00E7\u20AC")");
}

TEST(JsonText, CharactersOutsideTheBasicPlaneAreTwoEscapedUnits)
{
    // The four bytes are U+1F600. Less 0x10000 this is 0xF600: its upper ten bits, 0x3D, give D83D
    // and its lower ten, 0x200, give DE00.
    EXPECT_EQ(toJsonText(jsonString(QString::fromUtf8("\xF0\x9F\x98\x80"))).toStdString(), R"("\uD83D\uDE00")");
}

TEST(JsonText, NumbersThatAreNotFiniteAreNull)
{
    JsonValue values = JsonValue::array();
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(1.5);
    // The sum is 0.30000000000000004 as a double and must be written as 0.3, so the writer rounds
    // instead of giving all digits.
    values.push_back(0.1 + 0.2);
    values.push_back(12);
    values.push_back(nullptr);
    EXPECT_EQ(toJsonText(values).toStdString(), "[null,null,null,1.5,0.3,12,null]");
}

TEST(JsonText, MembersKeepTheirOrderAndTextIsCompact)
{
    JsonValue object = JsonValue::object();
    // The keys are added out of alphabetical order on purpose of the check: a sorting object would
    // put alpha first.
    object["zeta"] = 1;
    object["alpha"] = true;
    object["mid"] = JsonValue::array({1, 2});
    EXPECT_EQ(toJsonText(object).toStdString(), R"({"zeta":1,"alpha":true,"mid":[1,2]})");
}

TEST(MeterJson, SingleMeterHasTwentyMembersInOrder)
{
    // Only five fields are filled, yet all twenty members must appear, so unset values are sent
    // rather than left out.
    MeterSyncValues meter;
    meter.SerialNumber = QStringLiteral("S1");
    meter.Pws = QStringLiteral("pw");
    meter.TcpPortNo = 4001;
    meter.EndBaud = 9600;
    meter.Auto = true;
    const JsonValue object = meterSyncObject(meter);
    std::vector<std::string> names;
    for (const auto &item : object.items())
        names.push_back(item.key());
    const std::vector<std::string> expected = {
        "serial_number", "meter_code", "meter_type", "meter_producer", "meter_model", "abone_no",
        "firma_adi", "kontak_kisi", "cep_tel", "eposta", "com_type", "phy_adress", "tcp_ip_no",
        "tcp_port_no", "end_baud", "pws", "clist", "dlist", "auto", "cron_expr"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(object["tcp_port_no"], 4001);
    EXPECT_EQ(object["auto"], true);
}

// The source member is not part of the key; meterDeleteObject adds it after the four key members.
TEST(MeterJson, DeleteNoticeCarriesSource)
{
    const MeterDeleteKey key{QStringLiteral("S1"), QStringLiteral("C"), QStringLiteral("T"), QStringLiteral("P")};
    EXPECT_EQ(toJsonText(meterDeleteObject(key)).toStdString(),
              R"({"serial_number":"S1","meter_code":"C","meter_type":"T","meter_producer":"P","source":"delphi"})");
}

} // namespace
