/*
 * Builds request addresses from a server address and a path, supplying a missing slash at the join
 * and avoiding a doubled "/api". An outbox endpoint that is already a full http or https address
 * is used alone.
 */
#include "delivery/web/url_join.h"

namespace {

// Trims as the Windows station's addresses were trimmed: every character up to
// and including the blank at both ends (control characters too), nothing else.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString joinServerUrl(const QString &serverUrl, const QString &path)
{
    QString base = trimBlanks(serverUrl);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString tail = trimBlanks(path);
    if (tail.isEmpty())
        tail = QStringLiteral("/");
    else if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    if (base.endsWith(QLatin1String("/api"), Qt::CaseInsensitive)
        && tail.startsWith(QLatin1String("/api/"), Qt::CaseInsensitive))
        tail.remove(0, 4);
    return base + tail;
}

QString outboxPostUrl(const QString &serverUrl, const QString &endpointPath)
{
    const QString endpoint = trimBlanks(endpointPath);
    if (endpoint.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || endpoint.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return endpoint;
    // Joining to a blank server address would leave a bare path with a slash forced in front, so
    // the trimmed endpoint is returned unchanged instead.
    if (!trimBlanks(serverUrl).isEmpty())
        return joinServerUrl(serverUrl, endpointPath);
    return endpoint;
}
