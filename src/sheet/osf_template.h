#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// The monthly OSF table: the hours of the day down, the days of the month
// across, two rows per hour (export, then import), filled into a copy of the
// OSF template of the interface language.
struct OsfHourValues
{
    QDateTime slotStart;   // start of the hour
    double exportEnergy = 0;
    double importEnergy = 0;
};

// Cells of the OSF template's active sheet, rows and columns from 0.
namespace OsfCells {
constexpr int kSerialRow = 8, kSerialColumn = 3; // D9
constexpr int kMonthRow = 16, kMonthColumn = 3;  // D17
constexpr int kFirstHourRow = 22;                // export of hour 0; import one row below
inline int exportRow(int hour) { return kFirstHourRow + 2 * hour; }
inline int importRow(int hour) { return kFirstHourRow + 2 * hour + 1; }
inline int dayColumn(int day) { return 1 + day; } // day 1 is column C
} // namespace OsfCells

// Fills the template at templatePath with the serial number (D9), the month
// text (D17) and, for each hour, its export and import energy (a later hour
// for the same cell wins), and saves the copy as outputPath, replacing an
// existing file. Hours without values keep the template's cells. Throws
// SheetError naming the file that could not be read or written, or when an
// hour has no valid time (nothing is written then).
void fillOsfTemplate(const QString &templatePath, const QString &outputPath,
                     const QString &serialNumber, const QString &monthText,
                     const std::vector<OsfHourValues> &hours);
