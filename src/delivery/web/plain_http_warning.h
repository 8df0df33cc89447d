#pragma once

#include <QString>

// True when `url` sends in the clear to another computer: the scheme is plain
// "http" (or missing, which the HTTP client takes as http) and the host is
// neither "localhost" nor a loopback address (127.0.0.0/8, ::1). `host`
// receives the host named in the address.
bool isPlainHttpToOtherComputer(const QString &url, QString *host = nullptr);

// Before a request to the web service: when its address sends in the clear to
// another computer, says so in the web log, once per host and run (the API
// key and the readings then cross the network unencrypted). Any thread.
void warnOnceIfPlainHttpToOtherComputer(const QString &url);
