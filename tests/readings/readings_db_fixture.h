#pragma once

#include "db/database.h"
#include "db/tf_dm.h"

#include "qt_printers.h"

#include "support/station_fixture.h"

#include <QStringList>

#include <memory>

// A station with its real main database (created by the data module in the
// temporary product folder, encrypted with the key the settings hold) and a
// few meters, read back through a connection of the test's own. The station
// is made when the fixture is constructed, so that the members of a test
// (the writers) can take its database source.
class ReadingsDbFixture : public StationFixture
{
protected:
    ReadingsDbFixture();
    void SetUp() override {}
    void TearDown() override;

    // The database source background writers get.
    const ConnectionParams &params() const { return m_params; }
    Database open() const;
    // Adds a meter and returns its id.
    int addMeter(const QString &serial);
    // Every row of a query, its columns joined with "|" (NULL as "<null>").
    QStringList rows(std::string_view sql) const;
    void exec(std::string_view sql) const;

    std::unique_ptr<TfDm> m_dm;

private:
    ConnectionParams m_params;
};
