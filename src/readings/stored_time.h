#pragma once

#include <QDateTime>
#include <QString>

// Stored times are text "yyyy-MM-dd HH:mm:ss"; an invalid time is the zero
// day 30.12.1899 00:00, as "nothing yet" was written before.
QString storedTimeText(const QDateTime &when);
