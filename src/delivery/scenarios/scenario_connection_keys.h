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
    int autoCount = 0;  // meters with Auto = 1
    int totalCount = 0;
    QString meters;     // "serial - code, ..." of every meter of the group's key
};

// The chooser's row of a group: key, type, detail, counts and meters.
struct ScenarioConnectionChoice
{
    QString key;
    QString type;
    QString detail;
    int activeCount = 0;
    int totalCount = 0;
    QString meters;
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
// name, each group with the summary of the meters its key stands for (by
// serial number; none for a key that names no connection); empty when the
// table holds no meter. Throws DbError.
QList<ScenarioConnectionGroup> loadScenarioConnectionGroups(Database &db);
