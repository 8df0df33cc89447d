#pragma once

#include <QString>

// The values of the manual reading bar and the start options, read at the
// creation of the main window.
struct MainBarSettings
{
    QString com = QStringLiteral("COM1");
    QString hiz = QStringLiteral("MOD-C");
    QString cikis = QStringLiteral("Optic Port");
    QString tcpNo;
    QString tcpPort;
    bool goster = true;
    QString oListe = QStringLiteral("11000000");
    int dil = 0;
    bool otoAcilisBaslat = false;
    bool senAcilisBaslat = false;
};

// Reads `Com` .. `SenAcilisBaslat` in order as one block. When `Goster` or
// `Dil` does not convert, the rest of the block is skipped and the port,
// speed, output, spreadsheet switch, reading list and language take their
// fallbacks, while `TcpNo` and `TcpPort` keep what was read.
MainBarSettings readMainBarSettings();

// Writes every value of the block, Booleans as "True"/"False".
void writeMainBarSettings(const MainBarSettings &settings);

// `MaxKanalFrame`: 32 when empty or not a number or below 1; at most 64.
int readMaxKanalFrame();
// `DebugLogs`: False when empty or not a Boolean.
bool readDebugLogs();
// `LogLevel`: 1 when empty or not a number; no range check.
int readLogLevel();
void writeLogLevel(int level);
// `ReadOperationTimeoutMs`: 180000 when empty or not a number.
int readOperationTimeoutMs();
