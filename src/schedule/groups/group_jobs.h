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

// The channel jobs of one firing of a group: for each meter in order, one job
// per command line of its reading list (the meter's, else the group's, else
// "110000000000"), with the date operand `trhKomut` ("()" for event logs).
// The two "KOMUTSET" lines make no job. `grup` gives the output flags; none:
// save everything, show nothing on the watch screen.
std::vector<PSayacNokta> buildGroupJobs(const std::vector<TSayacTanim> &sayaclar, const TOkumaGrup *grup,
                                        const QString &trhKomut, const MeterCodeLookup &meterCode);
