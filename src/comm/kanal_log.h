#pragma once

#include "util/log_lines.h"

#include <QString>

#include <cstdint>
#include <functional>

// Routines both reading channels share: the log-line filter, the truncation of
// long raw texts, the reopen pause of TCP connection keys and the millisecond
// tick they count in. Window thread only.

// The process-wide `LogLevel` the channels filter by: 0 errors only,
// 1 normal, 2 detailed. The main window sets it from the settings.
int kanalLogLevel();
void setKanalLogLevel(int level);

// Level 2 shows everything; level 1 everything but worker step lines ("[TCP] ")
// without an error word; level 0 only error lines.
bool ShouldShowKanalLog(const QString &text);
// Longer texts are cut to limit characters and a note of the hidden count.
QString TruncateLogText(const QString &text, qsizetype limit);

bool IsTcpKanalAd(const QString &name);
// For a "TCP@" name, remembers the current tick as its last session end.
void RememberTcpKanalClose(const QString &name);
// What is left of the reopen pause (default 5000 ms) since the name's last
// session end; 0 for a name never stored.
std::int32_t TcpReopenWaitMs(const QString &name, std::int32_t pauseMs = 5000);
// Forgets every remembered session end (tests).
void ForgetTcpKanalCloses();

// Millisecond tick of a monotonic clock. Tests may replace the source.
std::uint64_t kanalTickMs();
void setKanalTickSource(std::function<std::uint64_t()> source); // empty: the real clock

