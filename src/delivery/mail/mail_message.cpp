/*
 * Builds the complete text of an e-mail in memory and decides which addresses may enter it.
 * composeMime checks the addresses first, then writes the headers, the HTML part and the
 * attachment parts, divided by one boundary. Subject, sender name and file names lose their line
 * breaks and become encoded words where they are not plain ASCII; the bodies go out as wrapped
 * base64.
 */
#include "delivery/mail/mail_message.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

namespace {

constexpr qsizetype kBase64LineLength = 76;

QString withoutLineBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

bool isPlainHeaderText(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e)
            return false;
    return true;
}

// Closes each line with CR LF, the last one too, so the next boundary starts on a line of its own.
// 100 bytes give 136 characters, thus lines of 76 and 60, and the reserve of 136 + 2 + 2 = 140
// fits exactly. Empty data gives no line.
QByteArray wrappedBase64(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength) {
        lines.append(encoded.mid(at, kBase64LineLength));
        lines.append("\r\n");
    }
    return lines;
}

QByteArray checkedAddress(const QString &address)
{
    if (!isUsableMailAddress(address))
        throw MailError(QStringLiteral("Gecersiz e-posta adresi: \"%1\"").arg(withoutLineBreaks(address)).toStdString());
    return address.toUtf8();
}

// "Thu, 17 Dec 2026 10:15:00 +0300": the local time and its zone as the
// sign, hours and minutes east of UTC.
QByteArray rfc5322Date(const QDateTime &now)
{
    const QLocale c = QLocale::c();
    // An offset of -12600 s is -210 minutes and is written "-0330"; the sign is taken apart first
    // so that the digits come from the absolute value.
    const int offsetMinutes = now.offsetFromUtc() / 60;
    const QString offset = QStringLiteral("%1%2%3")
                               .arg(QLatin1Char(offsetMinutes < 0 ? '-' : '+'))
                               .arg(qAbs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                               .arg(qAbs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + offset).toLatin1();
}

QByteArray attachmentPart(const MailAttachment &attachment, const QByteArray &boundary)
{
    // Recipients see only the last part of the path. Quotes are dropped because the name stands
    // between quotes in both headers: a"b.pdf becomes ab.pdf.
    const QByteArray name = encodeHeaderWord(QFileInfo(attachment.path).fileName()).replace('"', "");
    QByteArray part = "--" + boundary + "\r\n";
    part += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    part += "Content-Transfer-Encoding: base64\r\n";
    part += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    part += wrappedBase64(attachment.content);
    return part;
}

} // namespace

bool isUsableMailAddress(const QString &address)
{
    const qsizetype at = address.indexOf(u'@');
    // Without an "@" the index is -1, so the first test rejects that, an empty text and "@b"
    // together; the second rejects "a@".
    if (at <= 0 || at == address.size() - 1)
        return false;
    for (const QChar ch : address) {
        if (ch.isSpace() || ch.category() == QChar::Other_Control)
            return false;
        if (ch == u'<' || ch == u'>' || ch == u',' || ch == u';' || ch == u'"')
            return false;
    }
    return true;
}

QByteArray encodeHeaderWord(const QString &text)
{
    const QString clean = withoutLineBreaks(text);
    if (isPlainHeaderText(clean))
        return clean.toLatin1();
    return "=?UTF-8?B?" + clean.toUtf8().toBase64() + "?=";
}

QByteArray composeMime(const MailMessage &message)
{
    const QByteArray from = checkedAddress(message.fromAddress);
    const QByteArray to = checkedAddress(message.to);
    // Only the check matters here: one unusable hidden copy stops the whole message before any of
    // it is written.
    for (const QString &hidden : message.bcc)
        checkedAddress(hidden);

    // The part bodies are base64, whose alphabet has no underscore, so no body line can be taken
    // for this boundary.
    const QByteArray boundary = "=_VemraLok_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray mime;
    mime += "Date: " + rfc5322Date(QDateTime::currentDateTime()) + "\r\n";
    mime += "From: ";
    // A quote or backslash would end the quoted name or escape in it. A name left empty by this is
    // omitted, and the address stands alone.
    const QString fromName = withoutLineBreaks(message.fromName).remove(u'"').remove(u'\\');
    if (isPlainHeaderText(fromName) && !fromName.isEmpty())
        mime += "\"" + fromName.toLatin1() + "\" ";
    else if (!fromName.isEmpty())
        mime += encodeHeaderWord(fromName) + " ";
    mime += "<" + from + ">\r\n";
    mime += "To: <" + to + ">\r\n";
    mime += "Subject: " + encodeHeaderWord(message.subject) + "\r\n";
    mime += "MIME-Version: 1.0\r\n";
    mime += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    mime += "--" + boundary + "\r\n";
    mime += "Content-Type: text/html; charset=utf-8\r\n";
    mime += "Content-Transfer-Encoding: base64\r\n\r\n";
    mime += wrappedBase64(message.htmlBody.toUtf8());
    for (const MailAttachment &attachment : message.attachments)
        mime += attachmentPart(attachment, boundary);
    mime += "--" + boundary + "--\r\n";
    return mime;
}
