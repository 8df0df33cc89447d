/*
 * Builds request URLs, dropping the server's trailing slashes and a doubled "/api".
 */
#include "delivery/url_join.h"

QString joinServerUrl(const QString &serverUrl, const QString &path)
{
    QString base = serverUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString tail = path.trimmed();
    if (tail.isEmpty())
        tail = QStringLiteral("/");
    else if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    // A server ending in "/api" with the path "/api/rows" loses the four characters of the second
    // "/api", leaving "/rows" to append.
    if (base.endsWith(QLatin1String("/api"), Qt::CaseInsensitive)
        && tail.startsWith(QLatin1String("/api/"), Qt::CaseInsensitive))
        tail.remove(0, 4);
    return base + tail;
}

QString outboxPostUrl(const QString &serverUrl, const QString &endpointPath)
{
    const QString endpoint = endpointPath.trimmed();
    // An absolute endpoint is used as it stands, whatever the server URL says.
    if (endpoint.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || endpoint.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return endpoint;
    if (!serverUrl.trimmed().isEmpty())
        return joinServerUrl(serverUrl, endpointPath);
    return endpoint;
}
