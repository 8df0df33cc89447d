#pragma once

#include <QString>

// The web client's settings.
struct TWebSettings
{
    QString ServerUrl;
    QString ApiKey; // a secret: never logged
    int TimeoutMS = 5000;
    int RetryMax = 3;

    // http://127.0.0.1:5000, no key, 5000 ms, 3 further attempts.
    static TWebSettings Default();
};

// The outcome of every web operation.
struct TWebSyncResult
{
    bool Success = false;
    int HttpCode = 0;
    QString Message;
    // The post failed and could not be put into the outbox either (Message
    // says which post and why).
    bool NotQueued = false;
    // The program was stopping: the post was taken for the outbox without a
    // further request, and is written with the client's stop queue.
    bool QueuedAtStop = false;
};

// Fills `settings` with the defaults; when "Mail.ini" in the product folder
// has web posting on (section "Web", `WebEtkin`, falling back to
// `WebPostEtkin`, then on), takes `ServerUrl` from `WebServerUrl` and
// `ApiKey` from `WebApiKey`, both trimmed (a key in protected form is
// opened). True only when the file exists, posting is on and both values are
// non-empty.
bool LoadWebSettingsFromMailIni(TWebSettings &settings);

// The same with the file given.
bool loadWebSettingsFromIni(const QString &mailIniPath, TWebSettings &settings);
