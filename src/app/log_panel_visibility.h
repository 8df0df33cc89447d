#pragma once

// Which delivery log panels the main window shows.
struct LogPanelVisibility
{
    bool doc = false;  // e-mail, document export or bulk report switched on in "Mail.ini"
    bool web = false;  // web posting allowed
    bool sms = false;  // always hidden
};

// Reads "Mail.ini" of the product folder ([Smtp] EmailEtkin, [Web]
// DocExportEtkin, [Web] BulkRaporEtkin, each off by default) and the web
// switch. A file that cannot be read counts as all off.
LogPanelVisibility logPanelVisibility();
