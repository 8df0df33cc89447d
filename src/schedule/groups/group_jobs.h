#pragma once

#include "comm/sayac_nokta.h"
#include "schedule/groups/sayac_tanim.h"

#include <QString>

#include <functional>
#include <vector>

class TOkumaGrup;

// The meter code shown beside a job's serial number (`Meter.MeterCode`),
// empty when there is none. May throw (a database failure).
using MeterCodeLookup = std::function<QString(int sayacId)>;

// The reading job of one command line ("TABLO=0", "LOG=P.200", ...) for a
// meter: command group, command, meter and date operands, the meter's fields,
// retries for "OSF" and "PROFIL"; the output flags are left to the caller.
// None for a line that makes no job (the two "KOMUTSET" lines).
PSayacNokta buildReadingJob(const QString &line, const TSayacTanim &sayac, const QString &trhKomut,
                            const QString &sayDes);

// The channel jobs of one firing of a group: for each meter in order, one job
// per command line of its reading list (the meter's, else the group's, else
// "110000000000"), with the date operand `trhKomut` ("()" for event logs).
// The two "KOMUTSET" lines make no job. `grup` gives the output flags; none:
// save everything, show nothing on the watch screen.
std::vector<PSayacNokta> buildGroupJobs(const std::vector<TSayacTanim> &sayaclar, const TOkumaGrup *grup,
                                        const QString &trhKomut, const MeterCodeLookup &meterCode);
