#pragma once

#include <QString>

#include <vector>

// The OSF templates that ship with the station: one workbook per interface
// language, laid out where the OSF sheets are filled (see OsfCells).

// The texts of one template, all in its language.
struct OsfTemplateTexts
{
    QString fileName;     // "OSF0702y.xls" ...
    QString title;
    QString note;         // what the values are
    QString serialLabel;  // beside D9
    QString monthLabel;   // beside D17
    QString corner;       // above the hours, left of the days
    QString exportLabel;  // the first row of an hour
    QString importLabel;  // the second row of an hour
};

// Turkish, English and German, in that order.
const std::vector<OsfTemplateTexts> &osfTemplateLanguages();

// Writes the template of one language, replacing the file at path. Throws
// SheetError naming the file when it cannot be written.
void writeOsfTemplate(const QString &path, const OsfTemplateTexts &texts);
