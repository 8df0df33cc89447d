#pragma once

#include <QList>
#include <QString>

// A simulated meter behind its own TCP converter.
struct SoakMeter
{
    quint16 port = 0;
    QString serial;
};

// What the soak gives the station: its folders and the peers it reaches.
struct SoakStationPlan
{
    QString docsFolder;   // VEMRALOK_DOCS
    QString configFolder; // XDG_CONFIG_HOME: the settings store
    QList<SoakMeter> groupMeters;    // one reading group per meter
    QList<SoakMeter> scenarioMeters; // the scenario's meters
    int groupSeconds = 10;
    int scenarioSeconds = 30;
    quint16 smtpPort = 0;
    quint16 httpPort = 0;
};

// Makes the station's files as an operator would have left them: the main
// database with the meters, a group per group meter (table readout and OSF
// every groupSeconds), a scenario over the scenario meters every
// scenarioSeconds that exports CSV, mails its readings with their workbook
// and posts them to the web service; "Mail.ini" with the loopback SMTP and
// HTTP servers; and settings that start groups and scenarios at opening.
// Returns an error text, empty on success.
QString prepareSoakStation(const SoakStationPlan &plan);
