/*
 * Sends one SMS as a form post and turns a failure into an exception. PostSmsForm encodes the
 * fields through EncodeSmsForm and hands one request to the caller's client. The sender name is
 * chosen beforehand with SmsMessageHeader, whose empty result leaves that field out.
 */
#include "delivery/mail/sms_gateway.h"

#include "delivery/web/http_call.h"

#include <QUrl>

#include <stdexcept>

namespace {

QByteArray field(const char *name, const QString &value)
{
    // Encoding keeps a "&" or "=" inside the value from splitting the form: "A&B" becomes "A%26B".
    // The name is written as it stands.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

QByteArray EncodeSmsForm(const SmsGatewayForm &form)
{
    QByteArray body = field("usercode", form.userCode) + '&' + field("password", form.password) + '&'
                      + field("gsmno", form.gsmNumber) + '&' + field("text", form.text);
    if (!form.messageHeader.isEmpty())
        body += '&' + field("msgheader", form.messageHeader);
    return body;
}

QString SmsMessageHeader(bool mailIniFound, const QString &originator, const QString &channelCode)
{
    // Blank text counts as none, but the chosen name is returned untrimmed.
    if (mailIniFound && !originator.trimmed().isEmpty())
        return originator;
    if (!channelCode.trimmed().isEmpty())
        return channelCode;
    return {};
}

void PostSmsForm(HttpCall &http, const QString &gatewayUrl, const SmsGatewayForm &form,
                 const std::atomic_bool *cancel)
{
    HttpRequest request;
    request.method = "POST";
    request.url = gatewayUrl.trimmed();
    request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    request.body = EncodeSmsForm(form);
    request.connectTimeoutMs = 10000;
    request.readTimeoutMs = 10000;
    request.cancel = cancel;

    const HttpResponse response = http.perform(request);
    // Without an answer there is no status to judge, so this test comes first; an answer below 400
    // counts as success.
    if (!response.answered)
        throw std::runtime_error(QStringLiteral("SMS gecidi %1: %2").arg(request.url, response.errorText).toStdString());
    if (response.status >= 400)
        throw std::runtime_error(QStringLiteral("SMS gecidi %1: HTTP %2 %3")
                                     .arg(request.url)
                                     .arg(response.status)
                                     .arg(response.statusText)
                                     .toStdString());
}
