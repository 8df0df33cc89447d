#pragma once

#include "delivery/postactions/scenario_settings_form.h"

#include <QString>

// The two "Mail.ini" switches ("Web" section) that open the export boxes.
struct ScenarioWebSwitches
{
    bool bulkRaporEtkin = false;
    bool docExportEtkin = false;
};

// The scenario window's "Mail.ini": beside the program first, else in the
// product folder; both switches off without a file. Read afresh each call.
ScenarioWebSwitches ReadWebSwitches();
// The same with the two folders given (tests).
ScenarioWebSwitches readWebSwitchesIn(const QString &programFolder, const QString &productFolderPath);

// Which controls of the "Bildirimler" tab are enabled.
struct ScenarioSettingsEnabled
{
    bool emailGroup = false;     // gbEmail
    bool exportGroup = false;    // gbExport
    bool emailAlici = false;     // with the Excel and summary boxes
    bool smsTelefon = false;
    bool exportEtkin = false;
    bool exportDetails = false;  // format, folder, folder button
    bool bulkEtkin = false;
    bool bulkDetails = false;    // period, formats, contents, OSF table, folder, "Mail"
    bool reportList = false;     // with the interval label and combo
    bool bulkMailDetails = false; // recipients and "Ayrık"
    bool cmdTarihObis = false;
    bool cmdSaatObis = false;

    bool operator==(const ScenarioSettingsEnabled &) const = default;
};

// The enabled state for the form; clears "Mail" of the bulk export when the
// bulk export is off (the only value it changes).
ScenarioSettingsEnabled updateScenarioSettingsControls(ScenarioSettingsForm &form, bool savedDataOnly,
                                                       const ScenarioWebSwitches &switches);
