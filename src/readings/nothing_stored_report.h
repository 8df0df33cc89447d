#pragma once

#include "readings/reading_writers.h"

#include <QDateTime>
#include <QString>

#include <functional>

class ReadingsHost;
struct TSayacKontekst;

// A readout of which a writer stored nothing is a failed reading: the main
// log names it ("HATA [" + `writer` + "]: " serial, group/command and the
// reason) and the meter's notifications keep a "READ_ERROR" row for it,
// stamped by `clock` (empty: the system clock). Window thread.
ReadingWriters::NothingStored nothingStoredReport(ReadingsHost &host, ReadingWriters &writers,
                                                  const TSayacKontekst &ctx, const QString &writer,
                                                  const std::function<QDateTime()> &clock);
