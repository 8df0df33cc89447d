#pragma once

#include "db/dm_connection.h"
#include "db/tf_dm.h"
#include "readings/osf_export.h"
#include "readings/osf_readout.h"

#include "support/station_fixture.h"

#include <memory>

// A station with its main database and meter 1 ("SER", "Des"), for the tests
// of OSF readouts and their sheets.
class OsfFixture : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        dm = std::make_unique<TfDm>();
        db().exec("INSERT INTO Meter (Id, SerialNumber, MeterCode) VALUES (1, 'SER', 'Des')");
    }
    void TearDown() override
    {
        dm.reset();
        StationFixture::TearDown();
    }

    Database &db() { return dm->conQDB1().connect(); }

    // The sheets of meter 1 over the stored rows.
    static OsfExportRequest exportRequest(const OsfStoreResult &stored)
    {
        OsfExportRequest request;
        request.from = stored.firstAt;
        request.to = stored.lastAt;
        request.ctx.SayId = 1;
        request.ctx.SaySer = QStringLiteral("SER");
        request.ctx.SayDes = QStringLiteral("Des");
        request.ctx.Grup = QStringLiteral("OSF");
        return request;
    }

    std::unique_ptr<TfDm> dm;
};
