#pragma once

#include <QString>

// The shared documents folder: the environment variable VEMRALOK_DOCS when it
// is set, else the user's documents folder. Paths use "/" as separator.
QString sharedDocumentsFolder();

// "Vemra-Lok" in the shared documents folder: the database, the outbox,
// "Mail.ini", the code-name files and the templates live there.
QString productFolder();

// "VLOKData" in the product folder: the reading files of each meter and the
// folders of bulk exports, reports and watch-screen files.
QString dataFolder();

// The folder of the running program.
QString executableFolder();
