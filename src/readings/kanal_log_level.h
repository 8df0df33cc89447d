#pragma once

#include <QString>

// The main-log level of a channel's log line (`ClassifyKanalLog`): 0 for the
// detail lines of caught trigger failures and missing block checks, 2 for
// error words, 1 otherwise. Compared on the full, locale-independent upper
// case of the text ("ş" gives "Ş", "ı" and "i" give "I").
int ClassifyKanalLog(const QString &text);
