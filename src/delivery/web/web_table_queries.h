#pragma once

#include <QString>

#include <string_view>

// The statements of the table posters. Every statement reads the meter's
// serial number by an inner join on `Meter m`, so rows of meters missing
// from `Meter` are never posted. Dates compare as the stored text
// "yyyy-mm-dd HH:nn:ss" with `:rtime`; `:sid` is the scenario.
struct WebTableQuery
{
    std::string_view sql;
    bool usesRtime;
    bool usesSid;
    bool usesMark = false; // `:after` and `:upto`, row ids of the table
};

// Which rows a poster reads.
enum class WebTableScope {
    Recent,          // scenario 0: rows new since `rtime`
    Scenario,        // rows of the scenario's meters new since `rtime`
    ScenarioLatest,  // the scenario's meters' latest 500 rows, newest first
    ScenarioMarked,  // rows of the scenario's meters after its web mark, up to `:upto`
};

// Columns: MeterId, SerialNumber, MeterDateTime, c1..c16.
WebTableQuery meterDataQuery(WebTableScope scope);
// Columns: MeterId, SerialNumber, MeterDateTime, c1, c2.
WebTableQuery osfDataQuery(WebTableScope scope);
// Columns: MeterId, SerialNumber, MeterDateTime, c1..c32.
WebTableQuery meterDataExtQuery(WebTableScope scope);
// Columns: MeterId, SerialNumber, EventDateTime, EventType, EventCode, Description.
// (ScenarioLatest reads as Scenario.)
WebTableQuery meterEventQuery(WebTableScope scope);
// Columns: MeterId, SerialNumber, MeterDateTime, ObisCode, HistoriID, Val1,
// Exponent, Description, ObisGrup. For a scenario every row of its meters,
// whatever its dates.
WebTableQuery meterTableQuery(WebTableScope scope);
// Columns: MeterRLId, MeterId, SerialNumber, MeterDateTime, RType, Description
// of the scenario's meters since `rtime`, or after its mark (the rules pick
// among them).
WebTableQuery meterRLQuery(bool marked = false);
// Columns: OkumaIdx of the scenario's rules that keep and post the raw readout.
inline constexpr std::string_view kPostedReadoutRules =
    "SELECT OkumaIdx FROM OkumaKural WHERE SenaryoId = :sid AND HamVeriKaydet = 1 AND WebPostRaw = 1";

// The stored readout kind (`MeterRL.RType`) a rule of reading position
// `okumaIdx` selects; empty for the two set commands (9, 10) and positions
// outside the list.
QString readoutTypeOfRule(int okumaIdx);
