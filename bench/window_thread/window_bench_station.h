#pragma once

#include "db/database.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QTime>

// What the window-thread bench gives the station before it starts it.
struct WindowBenchPlan
{
    QString docsFolder;         // VEMRALOK_DOCS
    QString configFolder;       // XDG_CONFIG_HOME: the settings store
    QList<quint16> meterPorts;  // one TCP meter each, one reading group each
    int answeringMeters = 0;    // the first ones, at 127.0.0.1; the others at 127.0.0.2, where none answers
    QString readingList;        // the groups' reading list ("001000000000": the load profile)
    QTime fireAt;               // the groups fire once a day at this local time
    int historyDays = 0;        // quarter-hour rows the first meter already has, up to now
};

// Makes the station's files: the main database with the meters (all read
// automatically, the first one is the one the data tab shows), a group row per
// meter on the same schedule, the first meter's stored history; settings
// that start the groups at opening. Returns an error text, empty on success.
QString prepareWindowBenchStation(const WindowBenchPlan &plan);

// The station's environment: the plan's folders, `root` as its home, temporary
// and lock folder, offscreen, no proxy, and the heartbeat probe beside the
// running program writing to `holdsFile`.
QProcessEnvironment windowBenchEnvironment(const WindowBenchPlan &plan, const QString &root, const QString &holdsFile);

// The station's main database, as its data module opens it.
ConnectionParams windowBenchDatabase();
// Rows of load-profile periods the first meter has in the main database; -1
// when it cannot be read.
qint64 storedPeriodsOfFirstMeter(const ConnectionParams &database);
