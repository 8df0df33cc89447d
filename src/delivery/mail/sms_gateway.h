#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

class HttpCall;

// One text message as the SMS gateway takes it: an HTML form, one post per
// telephone number.
struct SmsGatewayForm
{
    QString userCode;
    QString password;
    // Digits only.
    QString gsmNumber;
    QString text;
    // Left out of the form when empty.
    QString messageHeader;
};

// The form body, URL-encoded as UTF-8: "usercode", "password", "gsmno",
// "text" and, when there is one, "msgheader", in this order.
QByteArray EncodeSmsForm(const SmsGatewayForm &form);

// The sender name of the form: the originator when `Mail.ini` was found and
// names one, else the channel code, else none.
QString SmsMessageHeader(bool mailIniFound, const QString &originator, const QString &channelCode);

// Posts the form to the gateway with the step's client (10 s to connect and
// between bytes, redirects only to the same origin). The answer is not
// examined; a failed request or an HTTP error status throws
// std::runtime_error naming the gateway and the reason (never the password).
// A raised `cancel` abandons the request within about a second (a failure).
void PostSmsForm(HttpCall &http, const QString &gatewayUrl, const SmsGatewayForm &form,
                 const std::atomic_bool *cancel = nullptr);
