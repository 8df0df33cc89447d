#pragma once

#include "schedule/scenarios/senaryo_records.h"

#include <QString>

// "Mail.ini" as the post-actions read it: only from the product folder
// (findMailIni with MailIniSearch::ProductFolderOnly), read again at every call.
struct TMailServerConfig
{
    bool EmailEtkin = false;
    bool SmsEtkin = false;
    bool WebEtkin = true;
    bool BulkRaporEtkin = false;
    bool DocExportEtkin = false;
    QString SmtpServerName;
    int SmtpServerPort = 587;
    QString SmtpServerUser;
    QString SmtpServerPassword; // a secret
    int SmtpAuthType = 0;       // 0: no SMTP authentication
    bool SmtpTls = true;
    QString SmsServerAdr;
    QString SmsUserName;
    QString SmsPassword;        // a secret
    QString SmsChannelCode;
    QString SmsOriginator;
    QString WebServerUrl;
    QString WebApiKey;          // a secret
};

// The path the post-actions read: the "Mail.ini" of the product folder (any
// letter case of its name), or where it would be when there is none.
QString MailIniPath();

// Fills config from MailIniPath (defaults for a missing file, key or value
// that is not an integer) and returns whether the file exists and could be
// read. Passwords and keys stored in protected form are opened; one that
// cannot be opened reads as empty.
bool LoadMailServerConfig(TMailServerConfig &config);
// The same with the file given.
bool loadMailServerConfigFrom(const QString &path, TMailServerConfig &config);

// A scenario's stored settings merged with "Mail.ini": a global switch that
// is off turns its actions off, blank connection fields take the global
// values. Without the file the settings pass unchanged.
TSenaryoAksiyon EffectiveActionSettings(const TSenaryoAksiyon &source);

// The merge with the file's values given (found: the file exists).
TSenaryoAksiyon mergeActionSettings(const TSenaryoAksiyon &source, const TMailServerConfig &config, bool found);
