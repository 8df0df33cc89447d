#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// What one command line of a reading list asks for, as a job's group, command
// and meter operand.
struct KomutSatiriIs
{
    QString Grup;
    QString Komut;
    QString SayKomut;
    bool emptyDateOperand = false; // the job's date operand is "()" whatever the range
    bool recognised = false;       // false: a line that matches no kind (no job)
};

// TABLO, OSF, PROFIL (P.01, P.02), LOG (P.200, P.210, P.211), SERVIS, TABLO3 and
// KOMUTOKU (_RSE()). The KOMUTSET lines depend on the manual bar and are built
// by BuildKlasikJobs.
KomutSatiriIs komutSatiriIs(const QString &line);

// The classic engine's own queue entry.
struct TKlasikSayacNokta
{
    QString Grup;
    QString Komut;
    QString TrhKomut;
    QString SayKomut;
    QString SayPws;
    QString SaySer;
    QString SayDes;
    std::int32_t SayId = 0;
    double Carpan = 0.0;
    QString Cikis;
    std::int32_t ComPort = 0;
    std::int32_t Baud = 0;
    QString Ipno;
    QString Ipport;
    std::int32_t RetryLeft = 0;
};
using PKlasikSayacNokta = std::unique_ptr<TKlasikSayacNokta>;

// The meter on which the meter list stands.
struct KlasikMeterRow
{
    QString Pws;
    QString SerialNumber;
    QString MeterCode;
    std::int32_t Id = 0;
    double Mult = 0.0;
    QString ComType;   // "Optic", "RS232", "RS485", "TCPIP"
    QString Clist;     // "COM3"
    std::int32_t EndBaud = 0;
    QString TcpIpNo;
    std::int32_t TcpPortNo = 0;
};

// The manual reading bar's choices that command lines need.
struct KlasikBarState
{
    std::function<QString()> trhKomut; // date operand of the bar's range, computed anew per line
    int kontakChoice = -1;             // -1 unset ("Okutun"), 0 "(BBBBBB)", any other "(ABBBBB)"
    QString asimObis;                  // the selected OBIS item of the setting chooser
    QString asimDeger;                 // the value editor's text
};

// The port number that follows the first three characters ("COM12" gives 12), 0 otherwise.
std::int32_t comPortNumberOf(const QString &clist);

// Appends one entry per command line to the queue, in order. A contactor line
// with no chosen state logs a warning and stops: later lines get no entries.
void BuildKlasikJobs(const QStringList &lines, const KlasikMeterRow &row, const KlasikBarState &bar,
                     std::deque<PKlasikSayacNokta> &queue, const std::function<void(const QString &)> &log);
