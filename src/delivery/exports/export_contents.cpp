/*
 * Finds the definition of an export content by walking a fixed table and hands out a copy of the
 * entry.
 */
#include "delivery/exports/export_contents.h"

#include <array>

namespace {

using S = ExportSource;

const std::array<ExportContentDef, 9> &contents()
{
    // `channels` is the widest count among the sources, as the parts of a UNION ALL need equally
    // many columns: "Profil" takes 32 from P02, while "Email" has no P02 and stays at 16.
    static const std::array<ExportContentDef, 9> table = {{
        {"P01", {S::ProfileP01}, 16, false},
        {"P02", {S::ProfileP02}, 32, false},
        {"OSF", {S::OsfPeriods}, 2, false},
        {"OSFHourly", {S::OsfHours}, 2, false},
        {"Profil", {S::ProfileP01, S::ProfileP02, S::OsfPeriods}, 32, true},
        {"Rapor", {S::ProfileP01, S::ProfileP02, S::OsfPeriods, S::IndexTable}, 32, true},
        {"Email", {S::ProfileP01, S::IndexTable}, 16, true},
        {"Endeks", {S::IndexTable}, 0, true},
        {"EkranKaydi", {S::ScreenRecords}, 0, true},
    }};
    return table;
}

} // namespace

std::optional<ExportContentDef> exportContent(const QString &name)
{
    for (const ExportContentDef &def : contents())
        if (name.compare(QLatin1String(def.name), Qt::CaseInsensitive) == 0)
            return def;
    return std::nullopt;
}
