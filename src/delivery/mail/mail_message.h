#pragma once

#include "delivery/mail/mail_attachment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A failure of the e-mail transport or of a message: the text says which
// server, address or file and why; it never holds a password.
class MailError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One HTML message with file attachments, as the e-mail step sends it.
struct MailMessage
{
    QString fromAddress;
    QString fromName;
    QString to;
    // Blind copies: envelope recipients only, never written into the header.
    QStringList bcc;
    QString subject;
    QString htmlBody;
    // The files as they were read back after the write: what is sent is
    // these bytes, never what lies at their names by now.
    QList<MailAttachment> attachments;
};

// True for an address that may go into an SMTP envelope and a header: an
// "@" after its first character, no blank, no control character and none of
// the characters that end an address in a header ("<", ">", ",", ";", "\"").
bool isUsableMailAddress(const QString &address);

// The header text of a word that may hold non-ASCII letters: plain ASCII as
// it stands, else an RFC 2047 "encoded word" in UTF-8 (base64). CR and LF
// are removed first, so no text can add header lines.
QByteArray encodeHeaderWord(const QString &text);

// The whole message in MIME form: multipart/mixed with one text/html part
// (UTF-8, base64) and one base64 part per attachment, named after its file.
// The date is the sending time. Throws MailError when an address is not
// usable.
QByteArray composeMime(const MailMessage &message);
