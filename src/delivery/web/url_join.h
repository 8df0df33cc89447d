#pragma once

#include <QString>

// Trimming removes every character up to the blank (control characters too)
// from both ends, and only those.
// The address of a request: the server address trimmed and without its
// trailing "/", then the path trimmed, with a leading "/" (an empty path is
// "/"). When the base ends with "/api" and the path begins with "/api/"
// (either in any case), the path loses its "/api" so the level is not doubled.
QString joinServerUrl(const QString &serverUrl, const QString &path);

// The address a queued post goes to: the endpoint itself when it is a full
// "http://" or "https://" address; else the server address joined with it as
// above; else, with no server address, the trimmed endpoint alone.
QString outboxPostUrl(const QString &serverUrl, const QString &endpointPath);
