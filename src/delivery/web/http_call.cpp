/*
 * Performs HTTP requests over one libcurl handle and follows redirects itself. perform() repeats
 * performOnce() for each hop, and performOnce() sets up the handle, runs the transfer and turns
 * the outcome into a response or an error text. During a transfer the libcurl callbacks gather
 * headers, body, timing and cancellation in one Collected object on performOnce()'s stack. The
 * handle is kept between requests so that its open connections can be used again, so calls on one
 * HttpCall must not overlap.
 */
#include "delivery/web/http_call.h"

#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace {

// Counts the redirects followed, not the requests: hop 0 is the original request, and a redirect
// answering the eleventh request, at hop 10, is refused.
constexpr int kMaxRedirects = 10;

void initialiseCurlOnce()
{
    // The global set-up must happen once per process; call_once also makes clients created at the
    // same moment on other threads wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of a single transfer, handed to the callbacks as their user pointer. It is made anew for
// each hop, so no status, body or time carries over.
struct Collected
{
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    // Set once a connection is ready for the request, made anew or kept
    // from an earlier request of this client.
    bool connected = false;
    curl_off_t lastBytes = 0;
    std::chrono::milliseconds readTimeout{5000};
    bool readTimedOut = false;
    const std::atomic_bool *cancel = nullptr;
    bool cancelled = false;
    QByteArray body;
    int status = 0;
    QString statusText;
    QByteArray location;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    // Called once per piece of the body, so it appends. Returning anything but the full size would
    // make libcurl fail the transfer.
    auto *collected = static_cast<Collected *>(user);
    collected->body.append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// Ends the transfer when nothing moved for the read time-out.
int onProgress(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto *collected = static_cast<Collected *>(user);
    // Cancellation is checked first, so it also works while connecting. A non-zero return ends the
    // transfer with the same libcurl code for both causes; the flag set here tells performOnce()
    // which one it was.
    if (collected->cancel && collected->cancel->load()) {
        collected->cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!collected->connected) {
        // Still connecting: the connect time-out rules until then.
        collected->lastActivity = now;
        return 0;
    }
    // Traffic in either direction restarts the clock, so the time-out limits silence and not the
    // whole duration: with 5000 ms, a download of a minute goes on as long as bytes keep arriving.
    if (downloaded + uploaded != collected->lastBytes) {
        collected->lastBytes = downloaded + uploaded;
        collected->lastActivity = now;
        return 0;
    }
    if (now - collected->lastActivity > collected->readTimeout) {
        collected->readTimedOut = true;
        return 1;
    }
    return 0;
}

// Called when the connection is ready, before the request goes out: the
// read time-out counts from here.
int onConnected(void *user, char *, char *, int, int)
{
    auto *collected = static_cast<Collected *>(user);
    collected->connected = true;
    collected->lastActivity = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *collected = static_cast<Collected *>(user);
    // The data has no terminating zero, so the length is passed; trimming removes the line end.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue or a redirect) starts afresh.
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". "HTTP/2 200" has no second blank, so
        // its reason text stays empty.
        collected->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        collected->statusText = reasonAt > 0 ? QString::fromLatin1(line.mid(reasonAt + 1)) : QString();
        collected->location.clear();
    } else if (line.toLower().startsWith("location:")) {
        collected->location = line.mid(9).trimmed();
    }
    return size * count;
}

QString socketFailureText(long osErrno, bool timedOutConnecting, const QString &detail)
{
    // The bracketed numbers are the Winsock codes of these failures, written out whatever errno
    // value the platform uses. A connect time-out is passed as a flag because it need not come
    // with an errno.
    if (timedOutConnecting || osErrno == ETIMEDOUT)
        return QStringLiteral("Connection timed out (10060): ") + detail;
    switch (osErrno) {
    case ECONNREFUSED: return QStringLiteral("Connection refused (10061): ") + detail;
    case EHOSTUNREACH: return QStringLiteral("Host unreachable (10065): ") + detail;
    case ENETUNREACH: return QStringLiteral("Network unreachable (10051): ") + detail;
    default: return detail;
    }
}

// Holds no number: the web client takes the socket error numbers in a
// failure's text for a server that cannot be reached, and a time-out of, say,
// 10060 ms must not read as one.
QString readTimedOutText()
{
    return QStringLiteral("Read timed out: the server sent nothing within the read time-out");
}

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool holdsControlCharacter(const QByteArray &text)
{
    for (const char ch : text) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative
        // and be refused as control characters. A CR or LF must be caught, since it would end the
        // header line and begin another.
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

// The name of the first header that cannot be sent as it stands, or empty.
QByteArray unsendableHeader(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    for (const auto &[name, value] : headers)
        if (name.isEmpty() || name.contains(':') || holdsControlCharacter(name) || holdsControlCharacter(value))
            return name.isEmpty() ? QByteArray("(unnamed)") : name;
    return {};
}

bool isRedirect(int status)
{
    // Other 3xx codes, such as 304, are handed to the caller as ordinary answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool isSameOrigin(const QString &from, const QString &to)
{
    const QUrl a(from);
    const QUrl b(to);
    // A missing port is replaced by the scheme's default, so an https URL without a port matches
    // one that names 443. A change from http to https is a different origin, and an invalid URL
    // matches nothing.
    return a.isValid() && b.isValid()
           && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

HttpCall::HttpCall()
{
    initialiseCurlOnce();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw std::runtime_error("cannot create an HTTP client (libcurl)");
}

HttpCall::~HttpCall()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

HttpResponse HttpCall::perform(const HttpRequest &request)
{
    // A copy, because a redirect changes the URL and possibly the method and body for the next
    // hop.
    HttpRequest current = request;
    for (int hop = 0;; ++hop) {
        HttpResponse response = performOnce(current);
        // For a redirect, performOnce() puts the target into finalUrl; an empty one means that
        // there was no Location, and the answer is returned as it is.
        if (!response.answered || !isRedirect(response.status) || response.finalUrl.isEmpty())
            return response;
        const QString target = response.finalUrl;
        // Put back to the address that answered, so that a refused redirect does not report a
        // target that was not requested.
        response.finalUrl = current.url;
        // Each hop sends the same headers, which may hold a secret, so they must not follow a
        // redirect to another server.
        if (!isSameOrigin(current.url, target)) {
            response.statusText = QStringLiteral("redirect to another address refused");
            response.redirectRefused = true;
            return response;
        }
        if (hop >= kMaxRedirects) {
            response.statusText = QStringLiteral("too many redirects");
            response.redirectRefused = true;
            return response;
        }
        // 303 asks for the result by GET; the other redirect codes repeat the method and body
        // unchanged.
        if (response.status == 303) {
            current.method = "GET";
            current.body.clear();
        }
        current.url = target;
    }
}

HttpResponse HttpCall::performOnce(const HttpRequest &request)
{
    CURL *curl = static_cast<CURL *>(m_curl);
    // Clears the options of the previous request, which include pointers to locals that no longer
    // exist. Everything needed must therefore be set again below.
    curl_easy_reset(curl);

    HttpResponse response;
    response.finalUrl = request.url;
    if (request.url.trimmed().isEmpty()) {
        response.errorText = QStringLiteral("empty url");
        return response;
    }
    // Only the header's name goes into the text: its value may be a secret.
    if (const QByteArray bad = unsendableHeader(request.headers); !bad.isEmpty()) {
        response.errorText = QStringLiteral("request not sent: the header %1 holds a control character")
                                 .arg(QString::fromLatin1(holdsControlCharacter(bad) ? QByteArray("(unprintable)") : bad));
        return response;
    }

    Collected collected;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toUtf8();
    curl_slist *headerList = nullptr;
    // curl_slist_append copies the text, so the temporary string may go at the end of the
    // statement.
    for (const auto &[name, value] : request.headers)
        headerList = curl_slist_append(headerList, (name + ": " + value).constData());
    // An empty value removes libcurl's own Expect header, so a larger body is sent without first
    // waiting for a 100 Continue.
    headerList = curl_slist_append(headerList, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    // Redirects stay off here because perform() must check the origin before each hop.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    collected.cancel = request.cancel;
    // A connection kept from an earlier request to the same server is used
    // again (curl_easy_reset keeps them); one the server has closed is
    // replaced by a new one.
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &collected);
    // At least 1 ms: with zero or less, the first silent check after connecting would end the
    // transfer.
    collected.readTimeout = std::chrono::milliseconds(std::max(1, request.readTimeoutMs));
    // Without this libcurl would not call onProgress(), and neither cancelling nor the read
    // time-out would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &collected);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collected);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so the request's body must stay unchanged until the
        // transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    const CURLcode code = curl_easy_perform(curl);
    // The list is in use until curl_easy_perform() returns, so it is freed here and not earlier,
    // for success and failure alike.
    curl_slist_free_all(headerList);

    if (code != CURLE_OK) {
        QString detail = QString::fromUtf8(errorBuffer);
        // Not every failure fills the buffer; the general text for the code stands in then.
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(code));
        long osErrno = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        // The flags are needed beside the code: both kinds of abort share one code, and a libcurl
        // time-out counts as a failed connection only when onConnected() has not run.
        if (code == CURLE_ABORTED_BY_CALLBACK && collected.cancelled)
            response.errorText = QStringLiteral("request cancelled");
        else if (code == CURLE_ABORTED_BY_CALLBACK && collected.readTimedOut)
            response.errorText = readTimedOutText();
        else if (code == CURLE_COULDNT_CONNECT)
            response.errorText = socketFailureText(osErrno, false, detail);
        else if (code == CURLE_OPERATION_TIMEDOUT && !collected.connected)
            response.errorText = socketFailureText(osErrno, true, detail);
        else if (code == CURLE_OPERATION_TIMEDOUT)
            response.errorText = readTimedOutText();
        else
            response.errorText = detail;
        // The response leaves without answered being set, and any part of a body received so far
        // is dropped.
        return response;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.answered = true;
    response.status = static_cast<int>(status);
    response.statusText = collected.statusText;
    response.body = collected.body;
    // A relative Location is resolved against the request's URL, so "/v2/rows" stays on the same
    // server. A redirect without a Location empties finalUrl, which makes perform() stop.
    if (isRedirect(response.status) && !collected.location.isEmpty())
        response.finalUrl = QUrl(request.url).resolved(QUrl(QString::fromUtf8(collected.location))).toString();
    else if (isRedirect(response.status))
        response.finalUrl.clear();
    return response;
}
