/*
 * Decides whether an address would send unencrypted to another machine, and logs a warning the
 * first time such a host is met. The check hands back the host name, which the warning uses both
 * as its memory and in its text.
 */
#include "delivery/web/plain_http_warning.h"

#include "util/log_hub.h"

#include <QHostAddress>
#include <QMutex>
#include <QSet>
#include <QUrl>

bool isPlainHttpToOtherComputer(const QString &url, QString *host)
{
    QString text = url.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://")); // what libcurl makes of an address without a scheme
    const QUrl parsed(text);
    if (parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString name = parsed.host();
    // Filled before the host checks, so localhost is reported too; for another scheme it stays
    // untouched.
    if (host)
        *host = name;
    if (name.isEmpty())
        return false; // no request leaves with such an address
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(name);
    return address.isNull() || !address.isLoopback();
}

void warnOnceIfPlainHttpToOtherComputer(const QString &url)
{
    QString host;
    if (!isPlainHttpToOtherComputer(url, &host))
        return;
    static QMutex mutex;
    static QSet<QString> warned;
    {
        // Test and insert share one lock, so two threads cannot both find the host new.
        QMutexLocker lock(&mutex);
        if (warned.contains(host.toCaseFolded()))
            return;
        warned.insert(host.toCaseFolded());
    }
    PostActionLogToUi(QStringLiteral("WEB"),
                      QStringLiteral("UYARI: %1 sunucusuna şifresiz http ile bağlanılıyor; API anahtarı ve "
                                     "gönderilen veriler ağda açık gider. Web adresini https ile girin.")
                          .arg(host));
}
