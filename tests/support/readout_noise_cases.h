#pragma once

#include "meter_simulator_protocol.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

// The class of line noise between what a meter sends, shared by the tests
// that read it through the channels and from stored readouts: every reading
// kind, every place the noise can fall (NoiseGap) and every shape a line
// gives it.
namespace readout_noise {

enum class Kind { Tablo, Servis, Osf, Profile, Events, Contactor };

struct KindSpec
{
    Kind kind;
    const char *name;
    const char *grup;
    const char *komut;
    const char *trhKomut;
    const char *sayKomut;
    bool programming;      // read in programming mode: a password request and its ACK come
    int partialBlockBytes; // > 0: a meter that sends partial blocks sends the answer in two
    const char *summary;   // the summary row of a stored reading; empty: none
};

struct GapSpec
{
    NoiseGap gap;
    const char *name;
};

struct ShapeSpec
{
    const char *name;
    std::string bytes;
};

struct Case
{
    KindSpec kind;
    GapSpec gap;
    ShapeSpec shape;
};

inline void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.kind.name << '/' << c.gap.name << '/' << c.shape.name;
}

std::string caseName(const Case &c);

// Every kind × every gap that falls in its exchange × every shape; the gap
// between partial blocks only when `partialBlocks` (a channel ends a reading
// at the first partial block, so only stored readouts hold several).
std::vector<Case> allCases(bool partialBlocks);

// The meter "12345678" of the cases: its clock stands at 1 December 2026
// 12:00, its profiles start a new block after five periods, its contactor
// is open ("ABBBBB").
MeterIdentity meter();

// What a channel receives when it reads `kind` from the meter with `faults`,
// in partial blocks when the kind has them (bit 7 cleared, as a 7E1
// converter delivers it over TCP): the identification, the password request
// and its ACK, and every partial block the meter sends on ACK.
std::string exchange(const KindSpec &kind, const MeterFaults &faults);

// The queries of the rows a reading of `kind` stores for meter `meterId`,
// without the time of writing (a gap row is told by its missing ReadAt);
// none for the kinds that store no rows (the service sheet, the contactor).
std::vector<std::string> storedRowQueries(Kind kind, int meterId);

// What the writers take of a stored readout of `kind`: the table's data
// lines, the profile's or event log's lines, the contactor state.
QStringList writersRead(Kind kind, const QString &raw);

// What one reading left behind.
struct Outcome
{
    QStringList stored;     // the rows (or sheet cells, or contactor states) of the reading
    int summaries = 0;      // its summary rows
    int readErrors = 0;     // its "READ_ERROR" rows
    QStringList errorLines; // the main log's "HATA" lines
};

// The line noise of case `c` at its gap.
MeterFaults faultsOf(const Case &c);

// Fails (fatally) unless the clean reading stored something without an error.
void checkClean(const Outcome &clean);

// Expects `got` to store what `expected` (the clean reading) stored, or to be
// a failed reading that stored nothing and is summarised as nothing.
void expectSameOrStoredNothing(const Outcome &expected, const Outcome &got);

} // namespace readout_noise
