#pragma once

#include <QString>

// The delivery settings of "Mail.ini" as the settings panel edits them
// (sections "Smtp" and "Web"; the section "SMSSrv" is kept as it stands).
// Port and authentication type stay texts, as typed; they become integers
// when written.
struct MailSettings
{
    bool emailEtkin = false;
    QString serverName;
    QString serverPort = QStringLiteral("587");
    QString serverUser;
    QString serverPassword; // a secret: never logged
    QString authType = QStringLiteral("0");
    QString fromAddress;
    bool useTls = true;

    bool webEtkin = true;
    bool bulkRaporEtkin = false;
    bool docExportEtkin = false;
    QString webServerUrl;
    QString webApiKey; // a secret: never logged
};

// Writes the defaults that are missing: in "Smtp" `ServerName` (empty),
// `ServerPort` (587), `ServerUser`, `ServerPassword` (empty),
// `SMTPAuthenticationType` (0), `EmailEtkin` (0); in "Web" `WebEtkin` (from
// `WebPostEtkin` when only that is there, else 1), `BulkRaporEtkin` and
// `DocExportEtkin` (0), `WebPostEtkin` (as `WebEtkin`), `WebServerUrl` and
// `WebApiKey` (empty). Creates the folder and the file, which only its
// owner may read or write. Throws std::runtime_error naming the file when it
// cannot be read or written.
void EnsureMailIniDefaults(const QString &path);

// The defaults ensured, then the values with the panel's read defaults: the
// web switch from `WebEtkin`, else `WebPostEtkin`, else on; the sender from
// `FromAddress`, else `ServerUser`; TLS on when missing. An API key stored
// in protected form is shown opened. Throws as above.
MailSettings loadMailSettings(const QString &path);

// Writes every value (texts trimmed except the password and the API key; a
// port or type that is no number as 587 and 0; `WebPostEtkin` as
// `WebEtkin`). An API key that was stored in protected form is stored so
// again. Throws as above.
void saveMailSettings(const QString &path, const MailSettings &settings);
