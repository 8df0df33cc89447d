#pragma once

#include <QList>
#include <QString>

class Database;

// The keys of the connection chooser when meters are added to a scenario by
// connection: "TCP@<address>:<port>", "OPT@COM<n>", "COM<n>@<baud>".

// One grouped row of the Meter table (ComType, Clist, TcpIpNo, TcpPortNo, EndBaud).
struct ScenarioConnectionGroup
{
    QString comType;
    QString clist;
    QString ipNo;
    QString ipPort;
    int endBaud = 0;
};

// The chooser's key, type and detail of a group.
struct ScenarioConnectionChoice
{
    QString key;
    QString type;
    QString detail;
};
ScenarioConnectionChoice scenarioConnectionChoice(const ScenarioConnectionGroup &group);

// What AddMetersByConnection receives for a chosen key; valid is false for a
// key of none of the three forms (nothing is added then).
struct ScenarioConnectionTarget
{
    bool valid = false;
    QString comType;
    QString clist;
    QString ipNo;
    QString ipPort;
};
ScenarioConnectionTarget scenarioConnectionTarget(const QString &key);

// The Meter table grouped by connection, ordered by kind, address and port
// name; empty when it holds no meter.
QList<ScenarioConnectionGroup> loadScenarioConnectionGroups(Database &db);
