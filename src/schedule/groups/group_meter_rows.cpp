/*
 * Reads meter rows and turns their connection columns into typed data, from which a connection key
 * is made. Both queries decode these columns through the same function, so the keys of automatic
 * meters and of all known meters rest on the same rules. The lookup by key groups the automatic
 * meters under a case-folded text and hands out pointers into the vector it was built from.
 */
#include "schedule/groups/group_meter_rows.h"

#include "platform/delphi_conversions.h"

namespace {

// The COM number of `Clist`: "COM7" and "7" give 7, anything else 1.
int comNumberOf(const QString &clist)
{
    const QString digits = clist.left(3).compare(QStringLiteral("COM"), Qt::CaseInsensitive) == 0 ? clist.mid(3) : clist;
    return strictStrToInt(digits).value_or(1);
}

// The connection data of a meter row from ComType, Clist, TcpIpNo, TcpPortNo
// and EndBaud at `first`.
void readConnection(const Statement &query, int first, TSayacTanim &sayac)
{
    // The five columns must stand side by side in the query's order: with `first` = 1 the port
    // name is column 2 and the baud rate column 5.
    const QString comType = query.text(first);
    if (comType.compare(QStringLiteral("TCPIP"), Qt::CaseInsensitive) == 0) {
        sayac.BaglantiTip = TBaglantiTipi::btTCPIP;
        sayac.IpNo = query.text(first + 2);
        sayac.IpPort = query.text(first + 3);
        // A TCP meter has no serial line, so Clist and EndBaud are ignored even when the row fills
        // them.
        sayac.ComPort = 0;
        sayac.Baud = 0;
    } else if (comType.compare(QStringLiteral("Optic"), Qt::CaseInsensitive) == 0) {
        sayac.BaglantiTip = TBaglantiTipi::btOptic;
        sayac.ComPort = comNumberOf(query.text(first + 1));
        sayac.Baud = 300;
    } else {
        sayac.BaglantiTip = TBaglantiTipi::btRS485;
        sayac.ComPort = comNumberOf(query.text(first + 1));
        sayac.Baud = query.integer(first + 4);
    }
}

// Letter case folded character by character, as the comparison does.
QString folded(QString text)
{
    for (QChar &c : text)
        c = c.toCaseFolded();
    return text;
}

} // namespace

std::vector<AutoMeter> readAutoMeters(Database &db)
{
    std::vector<AutoMeter> meters;
    Statement query =
        db.prepare("SELECT Id, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Mult, Pws, SerialNumber FROM Meter "
                   "WHERE Auto = 1");
    while (query.step()) {
        AutoMeter meter;
        meter.sayac.SayacId = query.integer(0);
        readConnection(query, 1, meter.sayac);
        meter.sayac.Carpan = query.real(6);
        meter.sayac.Sifre = query.text(7);
        meter.sayac.Seri = query.text(8);
        // Made after readConnection has filled the fields the key is built from.
        meter.connection = ::BaglantiAnahtari(meter.sayac);
        meters.push_back(std::move(meter));
    }
    return meters;
}

QSet<QString> readKnownConnections(Database &db)
{
    QSet<QString> connections;
    Statement query = db.prepare("SELECT ComType, Clist, TcpIpNo, TcpPortNo, EndBaud FROM Meter");
    while (query.step()) {
        TSayacTanim sayac;
        readConnection(query, 0, sayac);
        connections.insert(::BaglantiAnahtari(sayac));
    }
    return connections;
}

AutoMetersByConnection::AutoMetersByConnection(const std::vector<AutoMeter> &meters)
{
    // Keeps the addresses of the elements: the vector must outlive this object and must not grow
    // or be reordered meanwhile.
    for (const AutoMeter &meter : meters)
        m_byFolded[folded(meter.connection)].push_back(&meter);
}

std::vector<const AutoMeter *> AutoMetersByConnection::operator()(const QString &connection) const
{
    std::vector<const AutoMeter *> found;
    // The folded text only finds the candidates, the comparison below decides. An unknown key
    // gives an empty list.
    for (const AutoMeter *meter : m_byFolded.value(folded(connection))) {
        if (meter->connection.compare(connection, Qt::CaseInsensitive) == 0)
            found.push_back(meter);
    }
    return found;
}
