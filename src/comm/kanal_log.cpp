/*
 * Filters and shortens the channels' log text and works out how much of the reopen pause a TCP
 * connection key still has to wait. A session end is stored as a tick under the upper-cased key,
 * and the wait is measured from it to the current tick, so both sides have to read the same clock.
 * The tick source and the stored ends are function-local statics without a lock.
 */
#include "comm/kanal_log.h"

#include <QHash>

#include <chrono>

namespace {
std::function<std::uint64_t()> &tickSource()
{
    static std::function<std::uint64_t()> source;
    return source;
}

QHash<QString, std::uint64_t> &closeTicks()
{
    static QHash<QString, std::uint64_t> ticks;
    return ticks;
}

} // namespace

int kanalLogLevel()
{
    return LogLevel.load();
}

void setKanalLogLevel(int level)
{
    LogLevel.store(level);
}

bool ShouldShowKanalLog(const QString &text)
{
    const int level = kanalLogLevel();
    if (level > 1)
        return true;
    if (IsErrorLogLine(text))
        return true;
    return level > 0 && !text.startsWith(u"[TCP] ");
}

QString TruncateLogText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // The count is what was cut off: 1200 characters with a limit of 1000 report 200. The line
    // break and the note come on top of the limit.
    const QString note =
        QStringLiteral("[... %1 karakter gizlendi; tamami icin log seviyesi: Detayli ...]").arg(text.size() - limit);
    QString shown;
    shown.reserve(limit + 2 + note.size());
    shown.append(QStringView(text).left(limit)).append(u"\r\n").append(note);
    return shown;
}

bool IsTcpKanalAd(const QString &name)
{
    return name.left(4).compare(u"TCP@", Qt::CaseInsensitive) == 0;
}

void RememberTcpKanalClose(const QString &name)
{
    if (IsTcpKanalAd(name))
        closeTicks().insert(name.toUpper(), kanalTickMs());
}

std::int32_t TcpReopenWaitMs(const QString &name, std::int32_t pauseMs)
{
    const auto it = closeTicks().constFind(name.toUpper());
    if (it == closeTicks().constEnd())
        return 0;
    const std::uint64_t now = kanalTickMs();
    // After a change of tick source the stored tick may lie ahead of now. The unsigned difference
    // would then wrap to a huge number and end the pause at once; counting it as 0 keeps the full
    // pause.
    const std::uint64_t passed = now >= it.value() ? now - it.value() : 0;
    if (passed >= static_cast<std::uint64_t>(pauseMs))
        return 0;
    // With a pause of 5000 ms and 1200 ms passed, 3800 is left.
    return pauseMs - static_cast<std::int32_t>(passed);
}

void ForgetTcpKanalCloses()
{
    closeTicks().clear();
}

std::uint64_t kanalTickMs()
{
    if (tickSource())
        return tickSource()();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setKanalTickSource(std::function<std::uint64_t()> source)
{
    tickSource() = std::move(source);
}
