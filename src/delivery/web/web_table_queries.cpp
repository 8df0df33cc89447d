/*
 * Holds the SQL that selects the rows for the web table posters and chooses a statement by scope.
 * A choice carries flags telling which of :rtime, :sid and the pair :after and :upto its text
 * contains, and prepareQuery in the posters binds by those flags. The posters read columns by
 * position, so the order of a SELECT list and the reading code must change together. Scopes differ
 * in how they limit rows: by time, by scenario membership, by newest rows or by a row id range.
 */
#include "delivery/web/web_table_queries.h"

#include <array>

namespace {

// Positions 0 to 2 are meter, serial and date; the 16 channels follow at 3 to 18, as
// postChannelRows expects. One matching time is enough: with :rtime at 12:00, a row dated 11:45
// but with ReadAt 12:01 is taken. A NULL time does not match, and the other two still decide.
constexpr std::string_view kMeterDataRecent =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16 FROM MeterData d INNER JOIN Meter m ON m.Id"
    " = d.MeterId WHERE (d.MeterReadingTime >= :rtime OR d.MeterDateTime >= :rtime OR d.ReadAt >="
    " :rtime) ORDER BY m.SerialNumber, d.MeterDateTime";

// Membership is tested with EXISTS and not a join, so a meter listed twice in SenaryoSayac still
// yields each row once.
constexpr std::string_view kMeterDataScenario =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16 FROM MeterData d INNER JOIN Meter m ON m.Id"
    " = d.MeterId WHERE (d.MeterReadingTime >= :rtime OR d.MeterDateTime >= :rtime OR d.ReadAt >="
    " :rtime) AND EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND"
    " scope_meter.SenaryoId = :sid) ORDER BY m.SerialNumber, d.MeterDateTime";

// The limit counts all meters of the scenario together, not each one: a meter with 500 newer rows
// than the others fills the whole result. No time limit applies, so :rtime does not occur.
constexpr std::string_view kMeterDataLatest =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16 FROM MeterData d INNER JOIN Meter m ON m.Id"
    " = d.MeterId WHERE 1 = 1 AND EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE"
    " scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER BY d.MeterDateTime DESC LIMIT"
    " 500";

// The range excludes its lower end and includes its upper: after 100 and up to 150 gives row ids
// 101 to 150, and a range continuing after 150 repeats none. Dates play no part in the selection.
constexpr std::string_view kMeterDataMarked =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16 FROM MeterData d INNER JOIN Meter m ON m.Id"
    " = d.MeterId WHERE d.rowid > :after AND d.rowid <= :upto AND EXISTS (SELECT 1 FROM SenaryoSayac"
    " scope_meter WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER BY"
    " m.SerialNumber, d.MeterDateTime";

// A recent row also needs a MeterRL row of the same meter dated inside the window. With :rtime at
// 12:00, a row with ReadAt 12:01 is left out if the meter's last MeterRL date is 11:50.
constexpr std::string_view kOsfDataRecent =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2 FROM OsfData d INNER JOIN Meter m ON"
    " m.Id = d.MeterId WHERE (d.MeterDateTime >= :rtime OR d.ReadAt >= :rtime) AND EXISTS (SELECT 1 FROM"
    " MeterRL recent_readout WHERE recent_readout.MeterId = m.Id AND recent_readout.MeterDateTime >="
    " :rtime) ORDER BY m.SerialNumber, d.MeterDateTime";

// Scenario membership takes the place of the MeterRL condition, so a row needs only its own date
// or ReadAt inside the window.
constexpr std::string_view kOsfDataScenario =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2 FROM OsfData d INNER JOIN Meter m ON"
    " m.Id = d.MeterId WHERE (d.MeterDateTime >= :rtime OR d.ReadAt >= :rtime) AND EXISTS (SELECT 1 FROM"
    " SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER"
    " BY m.SerialNumber, d.MeterDateTime";

// Run by postChannelTable when its first query read no rows at all; rows read but skipped as empty
// do not lead here.
constexpr std::string_view kOsfDataLatest =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2 FROM OsfData d INNER JOIN Meter m ON"
    " m.Id = d.MeterId WHERE 1 = 1 AND EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE"
    " scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER BY d.MeterDateTime DESC LIMIT"
    " 500";

constexpr std::string_view kOsfDataMarked =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2 FROM OsfData d INNER JOIN Meter m ON"
    " m.Id = d.MeterId WHERE d.rowid > :after AND d.rowid <= :upto AND EXISTS (SELECT 1 FROM SenaryoSayac"
    " scope_meter WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER BY"
    " m.SerialNumber, d.MeterDateTime";

// The 32 channels stand at positions 3 to 34 and must match the channel count in kMeterDataExt.
// Only two times are compared here, MeterDateTime and ReadAt.
constexpr std::string_view kMeterDataExtRecent =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16, d.c17, d.c18, d.c19, d.c20, d.c21, d.c22,"
    " d.c23, d.c24, d.c25, d.c26, d.c27, d.c28, d.c29, d.c30, d.c31, d.c32 FROM MeterDataExt d INNER"
    " JOIN Meter m ON m.Id = d.MeterId WHERE (d.MeterDateTime >= :rtime OR d.ReadAt >= :rtime) ORDER BY"
    " m.SerialNumber, d.MeterDateTime";

constexpr std::string_view kMeterDataExtScenario =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16, d.c17, d.c18, d.c19, d.c20, d.c21, d.c22,"
    " d.c23, d.c24, d.c25, d.c26, d.c27, d.c28, d.c29, d.c30, d.c31, d.c32 FROM MeterDataExt d INNER"
    " JOIN Meter m ON m.Id = d.MeterId WHERE (d.MeterDateTime >= :rtime OR d.ReadAt >= :rtime) AND"
    " EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND"
    " scope_meter.SenaryoId = :sid) ORDER BY m.SerialNumber, d.MeterDateTime";

constexpr std::string_view kMeterDataExtLatest =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16, d.c17, d.c18, d.c19, d.c20, d.c21, d.c22,"
    " d.c23, d.c24, d.c25, d.c26, d.c27, d.c28, d.c29, d.c30, d.c31, d.c32 FROM MeterDataExt d INNER"
    " JOIN Meter m ON m.Id = d.MeterId WHERE 1 = 1 AND EXISTS (SELECT 1 FROM SenaryoSayac scope_meter"
    " WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER BY d.MeterDateTime DESC"
    " LIMIT 500";

constexpr std::string_view kMeterDataExtMarked =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4, d.c5, d.c6, d.c7, d.c8,"
    " d.c9, d.c10, d.c11, d.c12, d.c13, d.c14, d.c15, d.c16, d.c17, d.c18, d.c19, d.c20, d.c21, d.c22,"
    " d.c23, d.c24, d.c25, d.c26, d.c27, d.c28, d.c29, d.c30, d.c31, d.c32 FROM MeterDataExt d INNER"
    " JOIN Meter m ON m.Id = d.MeterId WHERE d.rowid > :after AND d.rowid <= :upto AND EXISTS (SELECT 1"
    " FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid)"
    " ORDER BY m.SerialNumber, d.MeterDateTime";

// Events are chosen by their own date alone: one dated 11:00 is not selected with :rtime at 12:00,
// however late it was stored. The meter also needs a MeterRL row inside the window.
constexpr std::string_view kMeterEventRecent =
    "SELECT d.MeterId, m.SerialNumber, d.EventDateTime, d.EventType, d.EventCode, d.Description FROM"
    " MeterEvent d INNER JOIN Meter m ON m.Id = d.MeterId WHERE d.EventDateTime >= :rtime AND EXISTS"
    " (SELECT 1 FROM MeterRL recent_readout WHERE recent_readout.MeterId = m.Id AND"
    " recent_readout.MeterDateTime >= :rtime) ORDER BY m.SerialNumber, d.EventDateTime";

constexpr std::string_view kMeterEventScenario =
    "SELECT d.MeterId, m.SerialNumber, d.EventDateTime, d.EventType, d.EventCode, d.Description FROM"
    " MeterEvent d INNER JOIN Meter m ON m.Id = d.MeterId WHERE d.EventDateTime >= :rtime AND EXISTS"
    " (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId"
    " = :sid) ORDER BY m.SerialNumber, d.EventDateTime";

// Goes by row id, so an event dated weeks ago but stored within the mark's range is selected,
// unlike in the two statements above.
constexpr std::string_view kMeterEventMarked =
    "SELECT d.MeterId, m.SerialNumber, d.EventDateTime, d.EventType, d.EventCode, d.Description FROM"
    " MeterEvent d INNER JOIN Meter m ON m.Id = d.MeterId WHERE d.rowid > :after AND d.rowid <= :upto"
    " AND EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND"
    " scope_meter.SenaryoId = :sid) ORDER BY m.SerialNumber, d.EventDateTime";

// Here ReadAt decides, not MeterDateTime, so a value with an old date counts as recent when it was
// read inside the window.
constexpr std::string_view kMeterTableRecent =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.ObisCode, d.HistoriID, d.Val1, d.Exponent,"
    " d.Description, d.ObisGrup FROM MeterTable d INNER JOIN Meter m ON m.Id = d.MeterId WHERE d.ReadAt"
    " >= :rtime AND EXISTS (SELECT 1 FROM MeterRL recent_readout WHERE recent_readout.MeterId = m.Id AND"
    " recent_readout.MeterDateTime >= :rtime) ORDER BY m.SerialNumber, d.MeterDateTime";

// Has no time limit: each run gets all the index values of the scenario's meters.
// PostMeterTableRows therefore stops reading at a stop, as the next run selects them again.
constexpr std::string_view kMeterTableScenario =
    "SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.ObisCode, d.HistoriID, d.Val1, d.Exponent,"
    " d.Description, d.ObisGrup FROM MeterTable d INNER JOIN Meter m ON m.Id = d.MeterId WHERE 1 = 1 AND"
    " EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND"
    " scope_meter.SenaryoId = :sid) ORDER BY m.SerialNumber, d.MeterDateTime";

// MeterRLId comes first, which moves the meter to position 1 and the serial to 2, unlike in the
// other tables. There is no recent form, because PostMeterRLRows queries only for a scenario with
// posted readout types.
constexpr std::string_view kMeterRLScenario =
    "SELECT d.MeterRLId, d.MeterId, m.SerialNumber, d.MeterDateTime, d.RType, d.Description FROM MeterRL"
    " d INNER JOIN Meter m ON m.Id = d.MeterId WHERE d.MeterDateTime >= :rtime AND EXISTS (SELECT 1 FROM"
    " SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND scope_meter.SenaryoId = :sid) ORDER"
    " BY d.MeterRLId";

// The mark's range is compared with MeterRLId here, where the other marked statements use rowid.
constexpr std::string_view kMeterRLMarked =
    "SELECT d.MeterRLId, d.MeterId, m.SerialNumber, d.MeterDateTime, d.RType, d.Description FROM MeterRL"
    " d INNER JOIN Meter m ON m.Id = d.MeterId WHERE d.MeterRLId > :after AND d.MeterRLId <= :upto AND"
    " EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id AND"
    " scope_meter.SenaryoId = :sid) ORDER BY d.MeterRLId";

// Pairs the chosen text with its flags, in the order :rtime, :sid, mark; a flag left out is taken
// as false by the callers. The flags must match the text: SQLite treats a parameter that was never
// bound as NULL, and a comparison with NULL selects no rows.
WebTableQuery pick(WebTableScope scope, std::string_view recent, std::string_view scenario,
                   std::string_view latest, std::string_view marked)
{
    switch (scope) {
    case WebTableScope::Recent: return {recent, true, false};
    case WebTableScope::Scenario: return {scenario, true, true};
    case WebTableScope::ScenarioLatest: return {latest, false, true};
    case WebTableScope::ScenarioMarked: return {marked, false, true, true};
    }
    // Reached only by a value outside the cases above.
    return {recent, true, false};
}

// Reading positions 0 to 11 and the readout kind each stores; the two set
// commands (9, 10) store none.
constexpr std::array<const char *, 12> kReadoutTypes = {
    "TABLO", "OSF", "P.01", "P.02", "P.200", "P.210", "P.211", "SERVIS", "TABLO3", "", "", "KOMUTOKU"};

} // namespace

WebTableQuery meterDataQuery(WebTableScope scope)
{
    return pick(scope, kMeterDataRecent, kMeterDataScenario, kMeterDataLatest, kMeterDataMarked);
}

WebTableQuery osfDataQuery(WebTableScope scope)
{
    return pick(scope, kOsfDataRecent, kOsfDataScenario, kOsfDataLatest, kOsfDataMarked);
}

WebTableQuery meterDataExtQuery(WebTableScope scope)
{
    return pick(scope, kMeterDataExtRecent, kMeterDataExtScenario, kMeterDataExtLatest, kMeterDataExtMarked);
}

// Events have no statement for the latest rows: ScenarioLatest gets the scenario text, which still
// needs :rtime.
WebTableQuery meterEventQuery(WebTableScope scope)
{
    if (scope == WebTableScope::ScenarioMarked)
        return {kMeterEventMarked, false, true, true};
    return scope == WebTableScope::Recent ? WebTableQuery{kMeterEventRecent, true, false}
                                          : WebTableQuery{kMeterEventScenario, true, true};
}

// Every scope but Recent gets the scenario text, so a mark would have no effect;
// PostMeterTableRows takes none.
WebTableQuery meterTableQuery(WebTableScope scope)
{
    return scope == WebTableScope::Recent ? WebTableQuery{kMeterTableRecent, true, false}
                                          : WebTableQuery{kMeterTableScenario, false, true};
}

// Both statements are limited to a scenario, so :sid is needed either way; the mark replaces
// :rtime.
WebTableQuery meterRLQuery(bool marked)
{
    if (marked)
        return {kMeterRLMarked, false, true, true};
    return {kMeterRLScenario, true, true};
}

QString readoutTypeOfRule(int okumaIdx)
{
    // Checked before the cast, since -1 would turn into a huge index. Position 2 gives "P.01",
    // while 9, 10 and 12 all give an empty text, which postedReadoutTypes leaves out of its set.
    if (okumaIdx < 0 || okumaIdx >= static_cast<int>(kReadoutTypes.size()))
        return QString();
    return QString::fromLatin1(kReadoutTypes[static_cast<size_t>(okumaIdx)]);
}
