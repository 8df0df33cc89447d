#pragma once

#include <QString>

// The classic engine's step texts in Turkish, English and German, chosen by
// the interface language (0, 1, 2). The step texts keep their trailing blanks:
// the date and time follow them at once in the communication log.
enum class KlasikText {
    PortOpened,
    PortClosed,
    TcpConnected,
    TcpClosed,
    ReadoutTimeout,
    TableReadStarted,
    TableReadEnded,
    StartDateProblem,
    CheckPassword,
    PasswordOk,
    PasswordOkSet,
    CommandDenied,
    DataReadStartedSerial,
    DataReadStartedSocket,
    DataReadEnding,
    PortSetupFailed,
    SignOnFailed,
    ConnectionCut,
    UnreadEntries,
    ErrorPrefix, // before an error line of the main log
};

QString klasikText(KlasikText id, int dil);
