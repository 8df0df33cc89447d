#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// A spreadsheet file as it prints: converted to PDF by LibreOffice and read
// back page by page with poppler's pdfinfo and pdftotext.
struct PrintedPage
{
    QSizeF size; // in points
    QString text;
};

// The pages of the file printed by LibreOffice, or none after a failed
// assertion. `workFolder` holds the PDF and LibreOffice's private profile.
std::vector<PrintedPage> printWithLibreOffice(const QString &path, const QString &workFolder);
