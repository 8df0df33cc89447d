#pragma once

#include "delivery/exports/export_query.h"

#include "../reports/delivery_db_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

// Two meters of a scenario with profile, OSF, index and screen rows on
// 10 March 2026, channel rows for the first, texts that need escaping.
class ExportFileFixture : public DeliveryDbFixture
{
protected:
    void SetUp() override;

    ExportSelection selection(const QString &content, bool includeReadAt = false) const;
    // Reads the file back with an independent reader and checks every value
    // against the export query of the database (an "OSF" content as its
    // hourly sums); returns what the reader gave.
    QJsonObject expectFileMatchesDatabase(const QString &format, const QString &path, const ExportSelection &s);

    int x = 0, y = 0, sid = 0;
};
