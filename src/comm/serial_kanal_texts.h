#pragma once

#include <QString>

// The serial channel's own messages in Turkish, English and German, chosen
// by the channel's language index. A message without a text in a language is
// not logged in it.
enum class SerialKanalText {
    PortOpened,
    PortClosed,
    ReadoutTimeout,
    TableReadStarted,
    TableReadEnded,
    StartDateProblem,
    CheckPassword,
    PasswordOk,
    PasswordOkSet,
    CommandDenied,
    SettingOk,
    ProfileReadStarted,
    ProfileReadEnding,
    RetryReading,
    // The line's fallbacks; %1 the port, %2 the driver's reason.
    SoftwareParity,
    NoRs485Mode,
    Rs485Refused,
};

// The text in the language, empty when that language has none (or the
// index is not 0, 1 or 2).
QString serialKanalText(SerialKanalText id, int dil);
