/*
 * Turns grouped meter connections into text keys and parses a chosen key back into connection
 * fields. The chooser rows and the meter summaries take their keys from the same builder, so the
 * two agree on what a group stands for. On the way back only the key text is used, and the baud
 * rate of a COM key is not carried into the target.
 */
#include "delivery/scenarios/scenario_connection_keys.h"

#include "db/database.h"
#include "schedule/panels/connection_meters.h"

#include <QStringList>

namespace {

// The number after the first three characters ("COM3" gives 3), or 0.
int portAfterPrefix(const QString &text)
{
    bool ok = false;
    const int port = text.mid(3).toInt(&ok);
    return ok ? port : 0;
}

ScenarioConnectionChoice keyTypeDetail(QString key, QString type, QString detail)
{
    ScenarioConnectionChoice choice;
    choice.key = std::move(key);
    choice.type = std::move(type);
    choice.detail = std::move(detail);
    return choice;
}

// Key, type and detail of a group.
ScenarioConnectionChoice choiceKey(const ScenarioConnectionGroup &g)
{
    if (g.comType.compare(u"TCPIP", Qt::CaseInsensitive) == 0)
        return keyTypeDetail(QStringLiteral("TCP@%1:%2").arg(g.ipNo, g.ipPort), QStringLiteral("TCP/IP"),
                QStringLiteral("%1:%2").arg(g.ipNo, g.ipPort));
    if (g.comType.compare(u"Optic", Qt::CaseInsensitive) == 0) {
        // "COM3" gives 3; "7" has nothing after a prefix and is read whole as 7; a text that fits
        // neither way gives 1.
        int port = portAfterPrefix(g.clist);
        if (port <= 0) {
            bool ok = false;
            port = g.clist.toInt(&ok);
            if (!ok)
                port = 1;
        }
        return keyTypeDetail(QStringLiteral("OPT@COM%1").arg(port), QStringLiteral("Optik"), QStringLiteral("COM%1").arg(port));
    }
    // Any comType other than the two above ends up here. "COM5" at 9600 gives the key "COM5@9600";
    // an unreadable port becomes 1 in the key, while the detail still shows the stored text.
    bool ok = false;
    int port = g.clist.mid(3).toInt(&ok);
    if (!ok)
        port = 1;
    return keyTypeDetail(QStringLiteral("COM%1@%2").arg(port).arg(g.endBaud), QStringLiteral("RS485"),
            QStringLiteral("%1 @%2 baud").arg(g.clist).arg(g.endBaud));
}

} // namespace

ScenarioConnectionChoice scenarioConnectionChoice(const ScenarioConnectionGroup &g)
{
    ScenarioConnectionChoice choice = choiceKey(g);
    choice.activeCount = g.autoCount;
    choice.totalCount = g.totalCount;
    choice.meters = g.meters;
    return choice;
}

ScenarioConnectionTarget scenarioConnectionTarget(const QString &key)
{
    ScenarioConnectionTarget t;
    if (key.startsWith(u"TCP@")) {
        // The last colon splits address and port, so an address with colons of its own stays
        // whole. In "TCP@host:4059" it is at 8, which gives "host" and "4059". At 4 or below, the
        // address is empty or there is no colon.
        const qsizetype colon = key.lastIndexOf(u':');
        if (colon <= 4)
            return t;
        t = {true, QStringLiteral("TCPIP"), QString(), key.mid(4, colon - 4), key.mid(colon + 1)};
        return t;
    }
    if (key.startsWith(u"OPT@COM")) {
        t = {true, QStringLiteral("Optic"), QStringLiteral("COM") + key.mid(7), QString(), QString()};
        return t;
    }
    const qsizetype at = key.indexOf(u'@');
    // In "COM12@9600" the sign is at 5, so two characters from position 3 give 12. At 3 or below
    // there is no room for a number.
    if (at > 3) {
        bool ok = false;
        const int port = key.mid(3, at - 3).toInt(&ok);
        if (ok)
            t = {true, QStringLiteral("RS485"), QStringLiteral("COM%1").arg(port), QString(), QString()};
    }
    return t;
}

QList<ScenarioConnectionGroup> loadScenarioConnectionGroups(Database &db)
{
    QList<ScenarioConnectionGroup> groups;
    Statement q = db.prepare("SELECT ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, "
                             "SUM(CASE WHEN Auto=1 THEN 1 ELSE 0 END) AS AutoSay, COUNT(*) AS ToplamSay FROM Meter "
                             "GROUP BY ComType, Clist, TcpIpNo, TcpPortNo, EndBaud ORDER BY ComType, TcpIpNo, Clist");
    while (q.step())
        groups.append({q.text(0), q.text(1), q.text(2), q.text(3), q.integer(4), q.integer(5), q.integer(6), QString()});
    // Groups that fall on the same key, such as optical ones stored as "COM3" and "3", get the
    // same summary.
    for (ScenarioConnectionGroup &group : groups)
        group.meters = meterSummary(db, choiceKey(group).key);
    return groups;
}
