#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>

// One HTTP request as the web client and the outbox make it.
struct HttpRequest
{
    QByteArray method = "GET";
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connectTimeoutMs = 5000;
    // The longest time without a byte from the peer once connected.
    int readTimeoutMs = 5000;
    // When set and raised, the request is abandoned within about a second.
    const std::atomic_bool *cancel = nullptr;
};

// What came back. `answered` is true when the peer sent an HTTP status
// (after the redirects that were followed); `statusText` is then the reason
// phrase exactly as the peer sent it, empty when it sent none (as every
// HTTP/2 peer does). Otherwise `errorText` says why the request failed. Failures to connect carry the socket error's number
// and phrase in `errorText` ("Connection refused (10061)", "Connection timed
// out (10060)", "Host unreachable (10065)", "Network unreachable (10051)").
struct HttpResponse
{
    bool answered = false;
    int status = 0;
    QString statusText;
    QByteArray body;
    QString errorText;
    // The address that answered last.
    QString finalUrl;
    // The answer is a redirect that was not followed (to another address, or
    // one too many); `statusText` says which.
    bool redirectRefused = false;

    bool isSuccess() const { return answered && status >= 200 && status <= 299; }
};

// A blocking HTTP client over libcurl for one worker thread. A connection is
// kept after a request and used again by the next one to the same server
// (one the server has closed meanwhile is replaced). TLS peers and
// host names are verified. A header whose name or value holds a control
// character is never sent: the request fails without a connection, so no
// value can add lines of its own to the request. Redirects are followed only to the same scheme,
// host and port, so headers such as an API key never reach another server;
// a redirect elsewhere is answered with its own status and a text saying it
// was refused.
class HttpCall
{
public:
    HttpCall();
    ~HttpCall();
    HttpCall(const HttpCall &) = delete;
    HttpCall &operator=(const HttpCall &) = delete;

    HttpResponse perform(const HttpRequest &request);

private:
    HttpResponse performOnce(const HttpRequest &request);

    void *m_curl = nullptr;
};

// True when both addresses have the same scheme, host and port.
bool isSameOrigin(const QString &from, const QString &to);
