/*
 * Finds, lists and switches the meters that share one connection. A connection key or a group is
 * first turned into a ConnectionMeterFilter, whose kind then chooses both the SQL text and the
 * values bound to it, so the statements and bindFilter have to change together.
 * buildConnectionRows goes the other way: it groups the Meter table into chooser rows, makes a key
 * for each and passes that key back through meterSummary to list the meters.
 */
#include "schedule/panels/connection_meters.h"

#include "db/database.h"
#include "schedule/groups/okuma_grup.h"

#include <QStringList>

namespace {

// A whole number, or nothing.
std::optional<int> wholeNumber(const QString &text)
{
    // Text that is not a number as a whole, or does not fit an int, gives nothing, so each caller
    // picks its own fallback.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

ConnectionMeter meterOfRow(const Statement &query)
{
    ConnectionMeter meter;
    // The indexes follow the column order that the three kSelect statements share; a new column
    // has to go into all three at the same place.
    meter.id = query.integer(0);
    meter.serial = query.text(1);
    meter.code = query.text(2);
    meter.comType = query.text(3);
    meter.clist = query.text(4);
    meter.tcpIpNo = query.text(5);
    meter.tcpPortNo = query.text(6);
    meter.endBaud = query.integer(7);
    meter.autoRead = query.integer(8) != 0;
    meter.detail = meter.comType.compare(QStringLiteral("TCPIP"), Qt::CaseInsensitive) == 0
                       ? meter.tcpIpNo + u':' + meter.tcpPortNo
                       : meter.clist + u'@' + QString::number(meter.endBaud);
    meter.autoText = meter.autoRead ? QStringLiteral("Evet") : QStringLiteral("-");
    return meter;
}

// The WHERE condition of each kind, Auto filter bound as :anyAuto / :auto.
constexpr const char *kSelectSerial =
    "SELECT Id, SerialNumber, MeterCode, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Auto FROM Meter "
    "WHERE ComType = 'RS485' AND Clist = :com AND (:anyAuto = 1 OR Auto = :auto) ORDER BY SerialNumber";
// An optical meter's Clist may hold "COM3" or just "3", so both spellings are matched.
constexpr const char *kSelectOptic =
    "SELECT Id, SerialNumber, MeterCode, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Auto FROM Meter "
    "WHERE upper(ComType) = 'OPTIC' AND (Clist = :com OR Clist = :port) AND (:anyAuto = 1 OR Auto = :auto) "
    "ORDER BY SerialNumber";
constexpr const char *kSelectTcp =
    "SELECT Id, SerialNumber, MeterCode, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Auto FROM Meter "
    "WHERE ComType = 'TCPIP' AND TcpIpNo = :ip AND TcpPortNo = :tcpPort AND (:anyAuto = 1 OR Auto = :auto) "
    "ORDER BY SerialNumber";

// The three updates repeat the conditions of the selects without the Auto filter, so a switch
// reaches the same meters that metersOfConnection returns for AutoFilter::Any.
constexpr const char *kAutoSerial = "UPDATE Meter SET Auto = :set WHERE ComType = 'RS485' AND Clist = :com";
constexpr const char *kAutoOptic =
    "UPDATE Meter SET Auto = :set WHERE upper(ComType) = 'OPTIC' AND (Clist = :com OR Clist = :port)";
constexpr const char *kAutoTcp =
    "UPDATE Meter SET Auto = :set WHERE ComType = 'TCPIP' AND TcpIpNo = :ip AND TcpPortNo = :tcpPort";

// Binds just the names that the statement of the same kind contains.
void bindFilter(Statement &statement, const ConnectionMeterFilter &filter)
{
    switch (filter.kind) {
    case TBaglantiTipi::btRS485:
        statement.bind(":com", QStringLiteral("COM%1").arg(filter.port));
        break;
    case TBaglantiTipi::btOptic:
        statement.bind(":com", QStringLiteral("COM%1").arg(filter.port));
        statement.bind(":port", QString::number(filter.port));
        break;
    case TBaglantiTipi::btTCPIP:
        statement.bind(":ip", filter.address);
        statement.bind(":tcpPort", filter.tcpPort);
        break;
    }
}

const char *pick(TBaglantiTipi kind, const char *serial, const char *optic, const char *tcp)
{
    switch (kind) {
    case TBaglantiTipi::btRS485:
        return serial;
    case TBaglantiTipi::btOptic:
        return optic;
    case TBaglantiTipi::btTCPIP:
        return tcp;
    }
    return serial;
}

} // namespace

// A key that meterFilterOfKey refuses gives an empty text; a meter without a code is listed by its
// serial number alone.
QString meterSummary(Database &db, const QString &bagKey)
{
    const std::optional<ConnectionMeterFilter> filter = meterFilterOfKey(bagKey);
    if (!filter)
        return {};
    QStringList parts;
    for (const ConnectionMeter &meter : metersOfConnection(db, *filter))
        parts << (meter.code.isEmpty() ? meter.serial : meter.serial + QStringLiteral(" - ") + meter.code);
    return parts.join(QStringLiteral(", "));
}

std::optional<ConnectionMeterFilter> meterFilterOfKey(const QString &bagKey)
{
    ConnectionMeterFilter filter;
    if (bagKey.startsWith(QStringLiteral("TCP@"), Qt::CaseInsensitive)) {
        const qsizetype colon = bagKey.lastIndexOf(u':');
        // A colon at 4 or before means there is no address after "TCP@". The last colon is the one
        // used, so an address may contain colons.
        if (colon <= 4)
            return std::nullopt;
        filter.kind = TBaglantiTipi::btTCPIP;
        filter.address = bagKey.mid(4, colon - 4);
        filter.tcpPort = bagKey.mid(colon + 1);
        return filter;
    }
    if (bagKey.startsWith(QStringLiteral("OPT@COM"), Qt::CaseInsensitive)) {
        filter.kind = TBaglantiTipi::btOptic;
        filter.port = wholeNumber(bagKey.mid(7)).value_or(0);
        // A missing or unreadable number becomes 0 and is refused here together with negative
        // ones.
        if (filter.port < 1)
            return std::nullopt;
        return filter;
    }
    const qsizetype at = bagKey.indexOf(u'@');
    // "COM3@9600" has its "@" at 4; any earlier and there is no room for a port number after the
    // three letters, which are not checked themselves.
    if (at < 4)
        return std::nullopt;
    filter.kind = TBaglantiTipi::btRS485;
    // An unreadable port is kept as 0, not refused as for optical keys. The baud after the "@" is
    // not taken over, as the RS-485 statements match by port.
    filter.port = wholeNumber(bagKey.mid(3, at - 3)).value_or(0);
    return filter;
}

ConnectionMeterFilter meterFilterOfGroup(const TOkumaGrup &grup)
{
    // All fields are copied whatever the kind; bindFilter later uses only those that belong to it.
    ConnectionMeterFilter filter;
    filter.kind = grup.BaglantiTip();
    filter.port = grup.ComPort;
    filter.address = grup.IpNo;
    filter.tcpPort = grup.IpPort;
    return filter;
}

std::vector<ConnectionMeter> metersOfConnection(Database &db, const ConnectionMeterFilter &filter,
                                                AutoFilter autoFilter)
{
    Statement query = db.prepare(pick(filter.kind, kSelectSerial, kSelectOptic, kSelectTcp));
    bindFilter(query, filter);
    // With Any the first half of the condition is true and :auto has no effect. With OnlyOn
    // :anyAuto is 0 and :auto is 1, so only automatic meters are left.
    query.bind(":anyAuto", autoFilter == AutoFilter::Any);
    query.bind(":auto", autoFilter == AutoFilter::OnlyOn);
    std::vector<ConnectionMeter> meters;
    while (query.step())
        meters.push_back(meterOfRow(query));
    return meters;
}

void setAutoOfConnection(Database &db, const ConnectionMeterFilter &filter, bool autoRead)
{
    Statement update = db.prepare(pick(filter.kind, kAutoSerial, kAutoOptic, kAutoTcp));
    bindFilter(update, filter);
    update.bind(":set", autoRead);
    update.execute();
}

std::vector<TBaglantiInfo> buildConnectionRows(Database &db)
{
    Statement query = db.prepare(
        "SELECT ComType, Clist, TcpIpNo, TcpPortNo, EndBaud,   SUM(CASE WHEN Auto=1 THEN 1 ELSE 0 END) AS AutoSay,"
        "   COUNT(*) AS ToplamSay FROM Meter GROUP BY ComType, Clist, TcpIpNo, TcpPortNo, EndBaud ORDER BY ComType, "
        "TcpIpNo, Clist");
    std::vector<TBaglantiInfo> rows;
    while (query.step()) {
        const QString comType = query.text(0);
        const QString clist = query.text(1);
        const QString ip = query.text(2);
        const QString tcpPort = query.text(3);
        const int baud = query.integer(4);
        TBaglantiInfo row;
        row.AktifSay = query.integer(5);
        row.ToplamSay = query.integer(6);
        if (comType.compare(QStringLiteral("TCPIP"), Qt::CaseInsensitive) == 0) {
            row.BagKey = QStringLiteral("TCP@%1:%2").arg(ip, tcpPort);
            row.Detay = QStringLiteral("%1:%2").arg(ip, tcpPort);
            row.Tip = QStringLiteral("TCP/IP");
        } else if (comType.compare(QStringLiteral("Optic"), Qt::CaseInsensitive) == 0) {
            // "COM3" gives 3 at the first try. A bare "3" has nothing after its third character,
            // gives 0, and is then read whole as 3. If both fail, port 1 is used.
            int port = wholeNumber(clist.mid(3)).value_or(0);
            if (port == 0)
                port = wholeNumber(clist).value_or(0);
            if (port == 0)
                port = 1;
            row.BagKey = QStringLiteral("OPT@COM%1").arg(port);
            row.Tip = QStringLiteral("Optik");
            row.Detay = QStringLiteral("COM%1 (her sayaç bağımsız)").arg(port);
        } else {
            // Any other ComType is treated as RS-485. The key takes the port number, or 1 when
            // there is none, while Detay shows Clist as stored.
            const int port = wholeNumber(clist.mid(3)).value_or(1);
            row.BagKey = QStringLiteral("COM%1@%2").arg(port).arg(baud);
            row.Tip = QStringLiteral("RS485");
            row.Detay = QStringLiteral("%1 @%2 baud").arg(clist).arg(baud);
        }
        rows.push_back(row);
    }
    // Filled in once the grouping query has been read to its end, with one further query for each
    // row that has a usable key.
    for (TBaglantiInfo &row : rows)
        row.Sayaclar = meterSummary(db, row.BagKey);
    return rows;
}

