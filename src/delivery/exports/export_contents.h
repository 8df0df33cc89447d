#pragma once

#include <QString>

#include <optional>
#include <vector>

// The export contents and the sources behind each, joined by UNION ALL in
// their order.
enum class ExportSource { ProfileP01, ProfileP02, OsfPeriods, OsfHours, IndexTable, ScreenRecords };

struct ExportContentDef
{
    const char *name;                  // "P01", "OSFHourly", ...
    std::vector<ExportSource> sources; // joined by UNION ALL in this order
    int channels;                      // c1 .. cN in the result
    bool obisColumns;                  // ObisCode, HistoriID, Val1, Exponent, Description
};

// The content of a name, compared without regard to case; none for a name
// outside the list.
std::optional<ExportContentDef> exportContent(const QString &name);
