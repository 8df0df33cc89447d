#pragma once

#include <QString>

// The values a load-profile readout's first cleaned line gives: the period in
// minutes (field 3, 0 when it does not read) and the channel count n
// (field 4; 0 gives 1; a text that is no number gives 1 when it begins with
// a number other than 0, a sign included, as "4x" and "-3x" do, else 0).
struct ProfileHeader
{
    int periodMin = 0;
    int kanalCount = 0;
};

ProfileHeader readProfileHeader(const QString &firstLine);

// The first bracketed field of a line, exactly "ERROR": the meter had no data.
bool isErrorReply(const QString &firstLine);

// The kind folder of a profile or log readout: "3-PROFIL" for "P.01" and
// "P.02", "4-LOG" for "P.200", "P.210" and "P.211", else "3-" + group for the
// group "PROFIL" and "4-" + group for any other.
QString profileKindName(const QString &grup, const QString &komut);

// The command as it appears in file names: every "." replaced by "_".
QString komutFileText(const QString &komut);

bool isLoadProfileKomut(const QString &komut);
bool isEventLogKomut(const QString &komut);
