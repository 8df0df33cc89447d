#pragma once

#include "app/meters/meter_row.h"

#include <QString>

#include <functional>
#include <vector>

class Database;

// "Vlokme.dat" beside the program: the Windows station's meter list, saved
// in the binary format of an in-memory table of the Windows platform. That format
// is not documented; a reader of it plugs in here. Only the serial number,
// the password and the meter code are taken.
struct LegacyMeter
{
    QString SeriNo;
    QString Sifre;
    QString SyKod;
};

class LegacyMeterFileReader
{
public:
    virtual ~LegacyMeterFileReader() = default;
    // The records of the file; throws std::runtime_error when it cannot be read.
    virtual std::vector<LegacyMeter> read(const QString &path) = 0;
};

enum class LegacyImportResult { NoFile, Imported, NotReadable };

// Imports the file when it exists and a reader is given: one new meter per
// record (`EndBaud` 19200, `Mult` 1000, `MeterType` "EMH", contact fields
// normalised), each handed to `sync`, all in one transaction; then the file
// is removed, so the import runs once. Without a reader, or when the file
// or a record cannot be read or stored, nothing is stored and the file stays
// where it is. `log` gets one line naming the file and the outcome.
LegacyImportResult importLegacyMeterFile(const QString &path, LegacyMeterFileReader *reader, Database &db,
                                         const std::function<void(const MeterRow &)> &sync,
                                         const std::function<void(const QString &)> &log);
