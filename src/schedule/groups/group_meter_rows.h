#pragma once

#include "db/database.h"
#include "schedule/groups/sayac_tanim.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

// The meter rows the group persistence reads, each turned into connection
// data: `ComType` "TCPIP" a TCP meter (`TcpIpNo`, `TcpPortNo`), "Optic" an
// optical probe at 300 baud, anything else an RS-485 line at `EndBaud`; the
// COM number from `Clist` ("COM7" or "7", 1 when not a number).

// An automatic meter with its connection key, made once.
struct AutoMeter
{
    TSayacTanim sayac;
    QString connection;
};

// The meters with `Auto` = 1, in the order the database returns them.
std::vector<AutoMeter> readAutoMeters(Database &db);
// The connection keys of every meter, automatic or not.
QSet<QString> readKnownConnections(Database &db);

// The automatic meters of a connection key compared without letter case, in
// the order they were read.
class AutoMetersByConnection
{
public:
    explicit AutoMetersByConnection(const std::vector<AutoMeter> &meters);
    std::vector<const AutoMeter *> operator()(const QString &connection) const;

private:
    QHash<QString, std::vector<const AutoMeter *>> m_byFolded;
};
