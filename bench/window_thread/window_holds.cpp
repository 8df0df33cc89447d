/*
 * Turns the heartbeat probe's file into a printed account of when the window thread was held and
 * for how long. readHolds supplies the list; printHolds and printTickHold pick from it and share
 * printHold for the line format. Times are CLOCK_MONOTONIC milliseconds throughout, so values
 * written by the station's process can be compared directly with those taken here.
 */
#include "window_holds.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

#include <time.h>

namespace {

// With the station started at 1000 and sessions from 5000 to 9000, a hold at 3000 lasting 100
// reads "2.00 s after the start, 2.00 s before the first session".
QString placed(const WindowHold &hold, double stationStartMs, const SessionSpan &sessions)
{
    QString where = QStringLiteral("%1 s after the start").arg((hold.startMs - stationStartMs) / 1000, 0, 'f', 2);
    if (sessions.firstByte < 0)
        return where + QStringLiteral(", no session ran");
    if (hold.startMs + hold.wallMs < sessions.firstByte)
        return where + QStringLiteral(", %1 s before the first session")
                           .arg((sessions.firstByte - hold.startMs) / 1000, 0, 'f', 2);
    // A hold that begins before the first byte but reaches it lands here too; its negative offset
    // is raised to 0.00.
    if (hold.startMs <= sessions.lastByte)
        return where + QStringLiteral(", %1 s into the sessions")
                           .arg(std::max(0.0, hold.startMs - sessions.firstByte) / 1000, 0, 'f', 2);
    return where + QStringLiteral(", %1 s after the last session's last byte")
                       .arg((hold.startMs - sessions.lastByte) / 1000, 0, 'f', 2);
}

void printHold(const char *label, const WindowHold &hold, double stationStartMs, const SessionSpan &sessions)
{
    // The temporary string behind qPrintable lives until the printf call ends, so the pointer must
    // not be kept beyond it.
    std::printf("  %-22s wall %8.1f ms  cpu %8.1f ms  run-queue wait %7.1f ms  (%s)\n", label, hold.wallMs,
                hold.cpuMs, hold.waitMs, qPrintable(placed(hold, stationStartMs, sessions)));
}

} // namespace

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::vector<WindowHold> readHolds(const QString &path, double *beatStartedMs)
{
    *beatStartedMs = -1;
    std::vector<WindowHold> holds;
    QFile file(path);
    // A file that cannot be opened gives an empty list and leaves the start time at -1.
    if (!file.open(QIODevice::ReadOnly))
        return holds;
    while (!file.atEnd()) {
        // The field count tells the lines apart: two for the start line, four for a hold. Other
        // lines are skipped.
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() == 2 && fields[0] == "started")
            *beatStartedMs = fields[1].toDouble();
        else if (fields.size() == 4)
            holds.push_back({fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()});
    }
    return holds;
}

void printHolds(const std::vector<WindowHold> &holds, double stationStartMs, const SessionSpan &sessions)
{
    if (holds.empty()) {
        std::printf("  no hold of the window thread recorded (is the heartbeat probe beside this program?)\n");
        return;
    }
    // The start-up (the window built, the database opened) is not what is measured.
    const double firstSession = sessions.firstByte < 0 ? stationStartMs : sessions.firstByte;
    // Selection goes by a hold's end: with the first session at 5000 the cut is 3000, so one from
    // 2950 to 3050 stays. Without a session the station's start takes that place.
    std::vector<WindowHold> measured;
    for (const WindowHold &hold : holds)
        if (hold.startMs + hold.wallMs >= firstSession - 2000)
            measured.push_back(hold);
    if (measured.empty()) {
        std::printf("  no hold from 2 s before the first session on\n");
        return;
    }
    // Sorting has to come before byWall is taken, since it moves the elements the iterator would
    // point to. Afterwards the front is the longest by CPU.
    std::sort(measured.begin(), measured.end(), [](const WindowHold &a, const WindowHold &b) { return a.cpuMs > b.cpuMs; });
    const auto byWall = std::max_element(measured.begin(), measured.end(),
                                         [](const WindowHold &a, const WindowHold &b) { return a.wallMs < b.wallMs; });
    int over16 = 0;
    double cpuOver16 = 0;
    for (const WindowHold &hold : measured)
        if (hold.cpuMs > 16) {
            ++over16;
            cpuOver16 += hold.cpuMs;
        }
    // Nothing here filters at 4 ms; the probe did so when writing, and the text matches its
    // default minimum.
    std::printf("  holds of 4 ms or more from 2 s before the first session on: %zu; over 16 ms of CPU: %d "
                "(%.0f ms of CPU)\n", measured.size(), over16, cpuOver16);
    printHold("longest by CPU:", measured.front(), stationStartMs, sessions);
    printHold("longest by wall:", *byWall, stationStartMs, sessions);
    // Index 0 is already printed, so labels run from 2 to at most 6; three holds give (2) and (3).
    for (size_t i = 1; i < std::min<size_t>(6, measured.size()); ++i)
        printHold(qPrintable(QStringLiteral("next by CPU (%1):").arg(i + 1)), measured[i], stationStartMs, sessions);
    std::fflush(stdout);
}

void printTickHold(const std::vector<WindowHold> &holds, double dueMs, double stationStartMs,
                   const SessionSpan &sessions)
{
    // Points into the caller's vector, so nothing is copied. dueMs must be on the monotonic clock,
    // not a time of day.
    const WindowHold *tick = nullptr;
    // For a tick due at 60000, a hold must end at 59000 or later and start by 62000. On equal CPU
    // time the earlier entry stays.
    for (const WindowHold &hold : holds)
        if (hold.startMs + hold.wallMs >= dueMs - 1000 && hold.startMs <= dueMs + 2000
            && (!tick || hold.cpuMs > tick->cpuMs))
            tick = &hold;
    if (tick)
        printHold("at the due tick:", *tick, stationStartMs, sessions);
    else
        std::printf("  no hold of 4 ms or more at the due tick\n");
    std::fflush(stdout);
}
