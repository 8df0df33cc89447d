#pragma once

#include "schedule/groups/sayac_tanim.h"
#include "schedule/panels/baglanti_info.h"

#include <QString>

#include <optional>
#include <vector>

class Database;
class TOkumaGrup;

// Which `Meter` rows belong to one connection: RS-485 by ComType "RS485" and
// Clist "COM"+port (every baud rate); optical by ComType "OPTIC" in any case
// and Clist "COM"+port or the bare port; TCP by ComType "TCPIP", address and
// port.
struct ConnectionMeterFilter
{
    TBaglantiTipi kind = TBaglantiTipi::btRS485;
    int port = 0;
    QString address;
    QString tcpPort;
};

// The filter of a connection key; none for a key that names no connection
// ("TCP@" without "address:port", "OPT@COM" without a port above 0, another
// key without "@" at position 4 or later).
std::optional<ConnectionMeterFilter> meterFilterOfKey(const QString &bagKey);
// The filter of a group's own connection.
ConnectionMeterFilter meterFilterOfGroup(const TOkumaGrup &grup);

// One meter of a connection as the group window lists it.
struct ConnectionMeter
{
    int id = 0;
    QString serial;
    QString code;
    QString comType;
    QString clist;
    QString tcpIpNo;
    QString tcpPortNo;
    int endBaud = 0;
    bool autoRead = false;
    // The grid's "Bağlantı Tipi" and "Auto" texts.
    QString detail;
    QString autoText;
};

enum class AutoFilter { Any, OnlyOff, OnlyOn };

// The meters of a connection ordered by serial number. Throws DbError.
std::vector<ConnectionMeter> metersOfConnection(Database &db, const ConnectionMeterFilter &filter,
                                                AutoFilter autoFilter = AutoFilter::Any);
// The meters a connection key stands for, "serial - code" (the serial alone
// without a code) joined by ", "; empty for a key that names no connection.
// Throws DbError.
QString meterSummary(Database &db, const QString &bagKey);
// Sets Auto of every meter of the connection. Throws DbError.
void setAutoOfConnection(Database &db, const ConnectionMeterFilter &filter, bool autoRead);

// The rows of the connection chooser: one per distinct ComType, Clist,
// TcpIpNo, TcpPortNo and EndBaud of the meter list, with their counts and
// the summary of the meters of their key. Throws DbError.
std::vector<TBaglantiInfo> buildConnectionRows(Database &db);

