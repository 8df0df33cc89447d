#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// The environment of the built program started by a test: its shared
// documents folder `docs`, and under `root` a home, a configuration folder
// (its settings file: "<root>/config/Vemra-Lok/settings.ini"), a temporary
// folder and its own lock folder (both "<root>/tmp"), which it makes; the
// offscreen platform and no web proxy.
QProcessEnvironment stationProcessEnvironment(const QString &docs, const QString &root);

// Looks at `condition` every 50 ms, as a test watches a program it started,
// until it holds (true) or `limitMs` have passed (false).
bool pollUntil(const std::function<bool()> &condition, int limitMs);

// What a start of the built program said before it was stopped.
struct StationStart
{
    // The output held `awaited` (else the program ended, or 30 s passed).
    bool told = false;
    // The exit code once stopped (1 for a refused start).
    int exitCode = -1;
    // Its standard output and error.
    QString output;
};

// Starts the built program `program` in `env`, with `inChild` run in the
// child process before the program is loaded (a mount namespace, another
// user), reads its output until it holds `awaited` or the program ends, then
// stops it: SIGTERM closes a start-failure box, and a running station leaves
// in order.
StationStart startStationUntil(const QString &program, const QProcessEnvironment &env, const QString &awaited,
                               const std::function<void()> &inChild = {});
