#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>

// The minimal SpreadsheetML package written without any spreadsheet component:
// one sheet, a fixed style sheet and inline strings.

// Style indexes of the fixed style sheet (cellXfs). A cell written without a
// style uses entry 0.
enum class XlsxStyle : int {
    Default = 0,
    Title = 1,           // bold white 16 pt on the dark fill, centred
    HeaderDark = 2,      // bold white 10 pt on the dark fill, thin border, centred
    HeaderLight = 3,     // bold 10 pt on the light fill, thin border
    BodyLight = 4,       // light fill, thin border
    HeaderCentred = 5,   // bold 10 pt on the light fill, thin border, centred
    Body = 6,            // light fill, thin border
    NumberTwoDecimals = 7, // number format "#,##0.00", thin border
    DateTime = 8,        // number format "yyyy-mm-dd hh:mm:ss": a date-time serial
    Date = 9,            // number format "yyyy-mm-dd": a date serial
    HeaderGrey = 10,     // bold on the RGB(64, 64, 64) fill: the report manager's header row
};

// "&", "<", ">", the double quote and the apostrophe become entities, "&"
// first, so an entity already in the text is escaped like any other text.
QString XmlEscape(const QString &text);

// Column letters of a 0-based column index: 0 gives A, 25 Z, 26 AA, 701 ZZ.
QString XlsxColumnLetters(int columnIndex);

// Drops the characters below 32 other than TAB, LF and CR, and those XML
// cannot hold (U+FFFE, U+FFFF, an unpaired surrogate).
QString XlsxFilterText(const QString &text);

// Appends one cell (a c element) to the sheet XML being built. A number cell
// holds Text unchanged in its v element; a text cell is an inline string.
void AppendXlsxCell(QString &builder, int columnIndex, int rowNumber, const QString &text,
                    bool isNumber);
void AppendXlsxCell(QString &builder, int columnIndex, int rowNumber, const QString &text,
                    bool isNumber, XlsxStyle style);

// A date-time cell: its serial (days since 1899-12-30) with the date-time
// style, or with the date style when `dateOnly`.
void AppendXlsxDateTimeCell(QString &builder, int columnIndex, int rowNumber,
                            const QDateTime &when, bool dateOnly = false);

// A time stamp as the tables store it and the views show it:
// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm" or the day alone "yyyy-MM-dd"
// (then `dateOnly`), and "yyyy-MM-dd HH:mm:ss.zzz", the stamp of the winter
// copy of a repeated hour, whose milliseconds the value keeps. Anything else,
// or an impossible date or time: none.
struct SheetDateText
{
    QDateTime when;
    bool dateOnly = false;
};
std::optional<SheetDateText> parseSheetDateText(QStringView text);

// The serial day count of the 1900 date system with the time as a fraction:
// days since 1899-12-30, counting the phantom 1900-02-29 (1900-01-01 is 1,
// 1900-03-01 is 61).
double SpreadsheetSerial(const QDateTime &when);

// Column widths in characters of the default font, by 0-based column index.
using XlsxColumnWidths = std::map<int, double>;

// The width, in characters of the default font, that shows that many
// characters whole in every program that opens the station's sheets: Excel
// and LibreOffice draw Calibri 11, Gnumeric a wider face in its place (a
// date-time of 19 characters needs 25 there), so a character counts 1.2 and
// a margin of 2 is added.
double XlsxColumnWidth(int characters);

// Widens a column to show a value of that many characters whole; a column
// whose values fit the default width keeps it.
void FitXlsxColumn(XlsxColumnWidths &widths, int columnIndex, int characters);

// Widens a column to show a date cell whole (its style's format, as the
// date-time or the date style has it): a date in a narrower column shows as
// "###".
void WidenXlsxDateColumn(XlsxColumnWidths &widths, int columnIndex, bool dateOnly);

// The cols element of the widths, empty for none; it goes before the rows.
QByteArray XlsxColsXml(const XlsxColumnWidths &widths);

// The start of a worksheet up to its rows (the sheet's properties, which
// print it one page wide, and the column widths) and its end after them
// (the page setup: one page wide, as many pages down as the rows need).
QByteArray XlsxSheetStart(const XlsxColumnWidths &widths);
QByteArray XlsxSheetEnd();

// The worksheet element that wraps the rows of a sheet, with its column
// widths, printed one page wide.
QString XlsxSheetXml(const QString &rowsXml, const XlsxColumnWidths &widths = {});

// Creates or replaces the package at path; the sheet name is filtered like a
// cell text and escaped. Throws SheetError naming the path.
void WriteMinimalXlsx(const QString &path, const QString &sheetName, const QString &sheetXml);
