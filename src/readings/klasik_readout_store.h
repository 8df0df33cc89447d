#pragma once

#include "comm/classic/klasik_engine.h"
#include "comm/sayac_nokta.h"

#include <QDateTime>

#include <functional>

class DmConnection;
class ReadDoneController;

// The end of a classic readout that passed: its raw text is stored in
// `MeterRL` at once on the window thread's connection (`conQDB1`, which waits
// out a concurrent background write by its busy time-out), then it is
// processed as every reading is (parser, OSF store, contactor answer, views,
// web post). A failed insert throws, so the engine reports it and goes on.
class KlasikReadoutStore
{
public:
    KlasikReadoutStore(DmConnection &connection, ReadDoneController &controller,
                       std::function<QDateTime()> now = {});

    // `ExcelGoster` of the job's context: the manual bar's "Göster" box.
    void setExcelGoster(std::function<bool()> excelGoster) { m_excelGoster = std::move(excelGoster); }

    void store(const KlasikEngine::Readout &readout);

    // The context the parsers get for a classic job.
    static TSayacKontekst contextOf(const TKlasikSayacNokta &job, bool excelGoster);

private:
    DmConnection &m_connection;
    ReadDoneController &m_controller;
    std::function<QDateTime()> m_now;
    std::function<bool()> m_excelGoster;
};
