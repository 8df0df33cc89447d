/*
 * Delivers messages over one reusable libcurl handle. The constructor fixes the URL and creates
 * the handle; connect and send each call prepare, add their own options and finish in perform,
 * which turns a curl error into a MailError. The connection can outlast a call because it belongs
 * to the handle. That handle is shared without a lock, so one client must not be used by two
 * threads at once.
 */
#include "delivery/mail/smtp_client.h"

#include <curl/curl.h>

#include <mutex>

namespace {

void initialiseCurlOnce()
{
    // Clients may be created on several threads, and the global set-up must run once before the
    // first handle; call_once makes the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL *handle(void *curl)
{
    return static_cast<CURL *>(curl);
}

struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

// Hands libcurl the next piece of the message and moves the offset. With 20 bytes left and room
// for 16 it gives 16, then 4, then 0, which marks the end.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype left = upload->data.size() - upload->offset;
    const qsizetype take = qMin(room, left);
    memcpy(buffer, upload->data.constData() + upload->offset, static_cast<size_t>(take));
    upload->offset += take;
    return static_cast<size_t>(take);
}

// Reports all bytes as taken, since a smaller number would make libcurl fail the transfer. Without
// this callback the server's replies would go to standard output.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// Owns the envelope list, which libcurl only borrows, so it must outlive the transfer. Copying is
// barred because two owners would free the same list twice.
class RecipientList
{
public:
    explicit RecipientList(const MailMessage &message)
    {
        add(message.to);
        for (const QString &hidden : message.bcc)
            add(hidden);
    }
    ~RecipientList() { curl_slist_free_all(m_list); }
    RecipientList(const RecipientList &) = delete;
    RecipientList &operator=(const RecipientList &) = delete;

    curl_slist *list() const { return m_list; }

private:
    void add(const QString &address)
    {
        const QByteArray entry = "<" + address.toUtf8() + ">";
        m_list = curl_slist_append(m_list, entry.constData());
    }

    curl_slist *m_list = nullptr;
};

// Ends the transfer when the program's stop request is raised.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic_bool *>(user);
    return cancel && cancel->load() ? 1 : 0;
}

bool sendsPassword(const SmtpSettings &settings)
{
    return settings.authenticate && !settings.user.isEmpty();
}

} // namespace

SmtpClient::SmtpClient(SmtpSettings settings) : m_settings(std::move(settings))
{
    initialiseCurlOnce();
    const bool implicitTls = m_settings.useTls && m_settings.port == m_settings.implicitTlsPort;
    QString host = m_settings.host.trimmed();
    // An IPv6 address has colons of its own; "::1" becomes "[::1]" so that the port stays
    // separable.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    m_url = QStringLiteral("%1://%2:%3").arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                .arg(m_settings.port);
    m_curl = curl_easy_init();
    if (!m_curl)
        throw MailError("SMTP istemcisi baslatilamadi");
}

SmtpClient::~SmtpClient()
{
    // Ends the kept connection with QUIT.
    curl_easy_cleanup(handle(m_curl));
}

void SmtpClient::prepare()
{
    CURL *curl = handle(m_curl);
    // Clears the options but keeps the live connection. This drops the pointers to the previous
    // send's locals and the NOOP set by connect, which would otherwise reach into the next
    // message.
    curl_easy_reset(curl);
    const QByteArray url = m_url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds here, so the time is rounded up: 1500 ms gives 2 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((m_settings.readTimeoutMs + 999) / 1000));
    if (m_settings.useTls) {
        // CURLUSESSL_ALL makes a missing STARTTLS an error, which perform reports with its own
        // text; CURLUSESSL_TRY goes on without it.
        if (m_settings.port != m_settings.implicitTlsPort)
            curl_easy_setopt(curl, CURLOPT_USE_SSL,
                             static_cast<long>(sendsPassword(m_settings) ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_settings.caFile.isEmpty()) {
            const QByteArray caFile = m_settings.caFile.toLocal8Bit();
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    }
    if (sendsPassword(m_settings)) {
        const QByteArray user = m_settings.user.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // libcurl calls the progress function only while NOPROGRESS is 0. The callback casts the flag
    // back to const and only reads it.
    if (m_settings.cancel) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA,
                         static_cast<void *>(const_cast<std::atomic_bool *>(m_settings.cancel)));
    }
}

void SmtpClient::perform(const QString &what)
{
    CURL *curl = handle(m_curl);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode code = curl_easy_perform(curl);
    // The buffer is local while the handle lives on, so its address must be taken back before any
    // return or throw.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code == CURLE_OK)
        return;

    const QString server = QStringLiteral("%1:%2").arg(m_settings.host.trimmed()).arg(m_settings.port);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw MailError(QStringLiteral("SMTP %1 %2: program kapaniyor, yarida birakildi").arg(server, what).toStdString());
    if (code == CURLE_USE_SSL_FAILED)
        throw MailError(QStringLiteral("SMTP sunucusu %1 STARTTLS sunmuyor; kullanici adi ve parola sifrelenmeden "
                                       "gonderilmez.")
                            .arg(server)
                            .toStdString());
    // Stays 0 when the server gave no reply, and the reason then carries no SMTP code.
    long response = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    QString reason = QString::fromUtf8(errorBuffer).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(curl_easy_strerror(code));
    if (response > 0)
        reason += QStringLiteral(" (SMTP %1)").arg(response);
    throw MailError(QStringLiteral("SMTP %1 %2: %3").arg(server, what, reason).toStdString());
}

void SmtpClient::connect()
{
    prepare();
    // With neither recipients nor an upload set, libcurl sends just this command after the login,
    // so the connection is tried without starting a message.
    curl_easy_setopt(handle(m_curl), CURLOPT_CUSTOMREQUEST, "NOOP");
    perform(QStringLiteral("baglanti"));
}

void SmtpClient::send(const MailMessage &message)
{
    // composeMime throws on an unusable address before the connection is touched, so the envelope
    // below is built from checked addresses. The upload and the recipients must live until perform
    // returns.
    Upload upload{composeMime(message), 0};
    const RecipientList recipients(message);
    const QByteArray from = "<" + message.fromAddress.toUtf8() + ">";

    prepare();
    CURL *curl = handle(m_curl);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    perform(QStringLiteral("gonderim (%1)").arg(message.to));
}
