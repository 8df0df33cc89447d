#pragma once

#include <QByteArray>

#include <deque>

class XlsSheet;
struct XlsPageSetup;

// The records of the .xls writer that say how sheets print.

// A sheet's page set-up (WSBOOL with its fit-to-page flag, SETUP), appended
// to the sheet's records before its column widths; nothing for a sheet
// that prints as the defaults have it.
void appendPageSetupRecords(QByteArray &stream, const XlsPageSetup &setup);

// The print titles of the sheets: the workbook's own link table (SUPBOOK,
// EXTERNSHEET) and one built-in name "Print_Titles" (NAME) per sheet that
// repeats rows or columns, appended to the workbook globals after the
// sheets' BOUNDSHEET records; nothing when no sheet has titles.
void appendPrintTitleNames(QByteArray &stream, const std::deque<XlsSheet> &sheets);
