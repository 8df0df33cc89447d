/*
 * Pins the text keys that stand for a connection in the chooser, in both directions. One test
 * turns connection groups into chooser rows with a key, a type and a detail text; the other parses
 * such keys back into the fields that select meters. The two directions are not symmetric, because
 * a serial key carries a baud rate that parsing drops.
 */
#include "delivery/scenarios/scenario_connection_keys.h"

#include <gtest/gtest.h>

namespace {

ScenarioConnectionGroup group(const QString &comType, const QString &clist, const QString &ip, const QString &port,
                              int baud)
{
    ScenarioConnectionGroup g;
    g.comType = comType;
    g.clist = clist;
    g.ipNo = ip;
    g.ipPort = port;
    g.endBaud = baud;
    return g;
}

TEST(ScenarioConnectionKeys, GroupsGiveTheirChooserRows)
{
    const ScenarioConnectionChoice tcp = scenarioConnectionChoice(group(QStringLiteral("tcpip"), QString(),
                                                                   QStringLiteral("10.0.0.5"), QStringLiteral("4001"), 0));
    EXPECT_EQ(tcp.key, u"TCP@10.0.0.5:4001");
    EXPECT_EQ(tcp.type, u"TCP/IP");
    // The port text is normalised: "COM7" stays, a bare "4" becomes COM4, and "x", which holds no
    // number, falls back to COM1. The baud rate of 300 does not enter an optical key.
    EXPECT_EQ(scenarioConnectionChoice(group(QStringLiteral("Optic"), QStringLiteral("COM7"), {}, {}, 300)).key, u"OPT@COM7");
    EXPECT_EQ(scenarioConnectionChoice(group(QStringLiteral("Optic"), QStringLiteral("4"), {}, {}, 300)).key, u"OPT@COM4");
    EXPECT_EQ(scenarioConnectionChoice(group(QStringLiteral("Optic"), QStringLiteral("x"), {}, {}, 300)).key, u"OPT@COM1");
    const ScenarioConnectionChoice rs = scenarioConnectionChoice(group(QStringLiteral("RS485"), QStringLiteral("COM3"), {}, {}, 9600));
    EXPECT_EQ(rs.key, u"COM3@9600");
    EXPECT_EQ(rs.detail, u"COM3 @9600 baud");
}

TEST(ScenarioConnectionKeys, KeysGiveWhatIsAdded)
{
    ScenarioConnectionTarget t = scenarioConnectionTarget(QStringLiteral("TCP@10.0.0.5:4001"));
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.ipNo, u"10.0.0.5");
    EXPECT_EQ(t.ipPort, u"4001");
    t = scenarioConnectionTarget(QStringLiteral("OPT@COM7"));
    EXPECT_EQ(t.comType, u"Optic");
    EXPECT_EQ(t.clist, u"COM7");
    t = scenarioConnectionTarget(QStringLiteral("COM3@2400"));
    EXPECT_EQ(t.comType, u"RS485");
    EXPECT_EQ(t.clist, u"COM3") << "the baud rate plays no part";
    // A TCP key with an empty host is invalid, and so is text that has none of the key shapes.
    EXPECT_FALSE(scenarioConnectionTarget(QStringLiteral("TCP@:4001")).valid);
    EXPECT_FALSE(scenarioConnectionTarget(QStringLiteral("xyz")).valid);
}

} // namespace
