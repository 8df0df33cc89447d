/*
 * Holds the text rules for log lines: how they are stamped, classified, filtered, routed to a memo
 * and masked. The functions work on their arguments alone, apart from the stamp for the current
 * time, which is cached per thread; the filter takes the log level as a parameter and does not
 * read LogLevel itself. Patterns and word lists are built once and reused for later lines.
 */
#include "util/log_lines.h"

#include "util/text_helpers.h"

#include <QRegularExpression>

std::atomic<int> LogLevel{1};

QString logTimeText(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString nowLogTimeText()
{
    // The text changes once a second: it is made (and the local time zone
    // looked up) once a second per thread, not for every line of a burst.
    thread_local qint64 madeForSecond = -1;
    thread_local QString text;
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    // The start value of -1 matches no present-day second, so a thread's first call builds the
    // text.
    if (second != madeForSecond) {
        text = logTimeText(QDateTime::fromSecsSinceEpoch(second));
        madeForSecond = second;
    }
    return text;
}

namespace {

QString stamped(const QString &timeText, const QString &message)
{
    return QLatin1Char('[') + timeText + QStringLiteral("] ") + message;
}

} // namespace

QString stampLogLine(const QString &message, const QDateTime &when)
{
    return stamped(logTimeText(when), message);
}

QString stampLogLineNow(const QString &message)
{
    return stamped(nowLogTimeText(), message);
}

QString postActionLogLine(const QString &tag, const QString &message, const QDateTime &when)
{
    QString line = QLatin1Char('[') + logTimeText(when) + QStringLiteral("] [") + tag + QLatin1Char(']');
    if (!message.trimmed().isEmpty())
        line += QLatin1Char(' ') + message;
    return line;
}

int classifyOtoLogMessage(const QString &message)
{
    // The match may lie inside a word: "Interrupted" becomes "INTERRUPTED", contains "ERR" and
    // counts as an error.
    const QString upper = message.toUpper();
    if (upper.contains(QLatin1String("HATA")) || upper.contains(QLatin1String("ERR")))
        return kLogError;
    return kLogNormal;
}

bool isOtoLogLineShown(int lineLevel, int logLevel, bool showDebugLogs)
{
    if (lineLevel == kLogDetail && !showDebugLogs && logLevel < 2)
        return false;
    // Needed besides the check above: with the debug switch on, a detail line passes that one even
    // at level 0 and is stopped here.
    if (logLevel <= 0 && lineLevel != kLogError)
        return false;
    return true;
}

QString markWarning(const QString &line)
{
    if (line.toUpper().contains(QLatin1String("[WARN]")))
        return line;
    return line + QStringLiteral(" [WARN]");
}

bool IsErrorLogLine(const QString &text)
{
    // These phrases are matched in lower case as written, since raising only a to z turns "süresi
    // doldu" into "SüRESI DOLDU", which the plain "SURESI DOLDU" in the list does not match.
    if (text.contains(QString::fromUtf8("başarısız")) || text.contains(QString::fromUtf8("süresi doldu")))
        return true;
    // Entries must be in ASCII capitals, because they are compared with the raised text.
    static const char *const kWords[] = {
        "HATA",     "ERROR",        "ERR]",         "FAIL",        "TIMEOUT",         "ZAMAN ASIMI",
        "BASARISIZ", "BCC",         "VARIOMOD",     "REDDEDILDI",  "ULASILAMIYOR",    "DENEME",
        "SURESI DOLDU", "SIFREYI KONTROL", "NAK", "DISCONNECT", "EXCEPTION",
    };
    // Only a to z are raised: "ulasılamıyor" with a dotless i is no match.
    const QString upper = asciiUpper(text);
    for (const char *word : kWords) {
        if (upper.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

LogMemo MemoForLogTag(const QString &tag)
{
    const QString key = tag.trimmed().toUpper();
    // The order decides for tags that fit several rules: "ExportSms" goes to the SMS memo, and
    // "EmailOutbox" to the document memo because prefixes are tested before the web words.
    if (key.contains(QLatin1String("SMS")))
        return LogMemo::SmsStatus;
    for (const char *prefix : {"EMAIL", "EXPORT", "POSTACTION"}) {
        if (key.startsWith(QLatin1String(prefix)))
            return LogMemo::DocStatus;
    }
    for (const char *word :
         {"WEB", "SYNCMETERS", "OUTBOX", "METERDATA", "OSFDATA", "METEREVENT", "METERTABLE", "METERRL"}) {
        if (key.contains(QLatin1String(word)))
            return LogMemo::WebStatus;
    }
    // Unknown and empty tags end up here too.
    return LogMemo::DocStatus;
}

int logMemoKeepLines(LogMemo memo)
{
    return memo == LogMemo::OtoStatus ? 1000 : 500;
}

QString maskLogSecrets(const QString &line)
{
    // Also as sent with even parity in bit 7 ("1" 0xB1, "2" 0xB2, STX 0x82,
    // ")" 0xA9), for lines that show the bytes as they went out.
    static const QRegularExpression passwordFrame(
        QStringLiteral(R"re((P[12\x{B1}\x{B2}]\s*(?:\x{2}|\x{82}|<STX>|\[STX\]|\{STX\})\s*\()[^)\x{A9}]*([)\x{A9}]))re"),
        QRegularExpression::CaseInsensitiveOption);
    // A field name that holds a secret.
    static const QString secretName = QStringLiteral(
        R"re([\w.-]*(?:password|passwd|pwd|pws|sifre|şifre|apikey|api_key|api-key|secret|token|dbkey)[\w.-]*)re");
    // For JSON-style fields: the quotes around the value are kept, so "password":"abc" becomes
    // "password":"***".
    static const QRegularExpression quotedField(
        QStringLiteral(R"re(("%1"\s*:\s*")[^"]*("))re").arg(secretName),
        QRegularExpression::CaseInsensitiveOption);
    // Handles name=value and name: value, with the value quoted or running up to a space,
    // semicolon, comma or ampersand: "Pws=abc;x=1" becomes "Pws=***;x=1". A bare "pass" counts
    // only at the end of a name, so "passed: 3" stays as it is. The lookahead leaves values that
    // already begin with three asterisks alone.
    static const QRegularExpression plainField(
        QStringLiteral(R"re(((?<![\w])(?:%1|[\w.-]*pass)\s*[=:]\s*)(?!\*\*\*)("[^"]*"|'[^']*'|[^\s;,&]+))re")
            .arg(secretName),
        QRegularExpression::CaseInsensitiveOption);
    // The scheme word belongs to the kept group, so "Authorization: Bearer abc" becomes
    // "Authorization: Bearer ***" and still shows which scheme was used.
    static const QRegularExpression authorization(
        QStringLiteral(R"re((Authorization\s*:\s*(?:Bearer\s+|Basic\s+)?)[^\s;,]+)re"),
        QRegularExpression::CaseInsensitiveOption);

    QString masked = line;
    // The number of asterisks is fixed, so the masked text does not show how long the operand was.
    masked.replace(passwordFrame, QStringLiteral("\\1********\\2"));
    masked.replace(quotedField, QStringLiteral("\\1***\\2"));
    masked.replace(authorization, QStringLiteral("\\1***"));
    masked.replace(plainField, QStringLiteral("\\1***"));
    return masked;
}
