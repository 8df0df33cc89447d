#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>

// The process-wide log level: 0 errors only, 1 normal, 2 detailed. Loaded
// from the setting `LogLevel` at start-up and changed by the log panel's
// menu; the channels, the main log, the notification writer and the
// post-action log all filter by it. Any thread may read it.
extern std::atomic<int> LogLevel;

// The level of one line: detail, normal, error or warning.
enum LogLineLevel : int { kLogDetail = 0, kLogNormal = 1, kLogError = 2 };

// The memos that log lines go to.
enum class LogMemo : int {
    OtoStatus = 0,  // automatic-reading log
    WebStatus = 1,  // web log
    DocStatus = 2,  // e-mail and document log
    SmsStatus = 3,  // SMS log
};
inline constexpr int kLogMemoCount = 4;

// The time stamp of a log line: "dd.MM.yyyy HH:mm:ss".
QString logTimeText(const QDateTime &when);
// The time stamp of a log line written now.
QString nowLogTimeText();

// "[" time "] " + message: a line of the automatic-reading log.
QString stampLogLine(const QString &message, const QDateTime &when);
// The same, stamped now.
QString stampLogLineNow(const QString &message);

// "[" time "] [" tag "] " + message, or "[" time "] [" tag "]" when the
// message is blank. The tag is shown as the caller gave it.
QString postActionLogLine(const QString &tag, const QString &message, const QDateTime &when);

// The level of a message of the automatic-reading log: an error when its
// upper case contains "HATA" or "ERR" (a plain substring test), else normal.
int classifyOtoLogMessage(const QString &message);

// Whether a line of the given level is shown at the process log level:
// detail lines only at level 2 or with the debug switch at level 1, normal
// lines from level 1, error lines always.
bool isOtoLogLineShown(int lineLevel, int logLevel, bool showDebugLogs);

// The line with " [WARN]" appended unless it holds "[WARN]" in any case.
QString markWarning(const QString &line);

// True when the text reports a failure (see the word list in the source).
bool IsErrorLogLine(const QString &text);

// The memo of a post-action tag; the tag is trimmed and upper-cased here.
LogMemo MemoForLogTag(const QString &tag);

// Lines a memo keeps after each batch: 1000 for the automatic-reading log,
// 500 for the others.
int logMemoKeepLines(LogMemo memo);

// The line with every secret it carries masked: the operand of a password
// frame ("P1"/"P2" STX "(" ... ")", also written with "<STX>" or "[STX]"),
// values of password, key and token fields ("Pws=...", "ApiKey: ...",
// "\"password\":\"...\"") and the credentials of an Authorization header.
QString maskLogSecrets(const QString &line);
