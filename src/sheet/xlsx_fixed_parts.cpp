/*
 * Builds the XML parts of a one-sheet workbook that stay the same whatever its rows hold; only the
 * sheet name varies. The parts refer to one another by path and id: the package relationships lead
 * to the workbook, whose sheet entry leads through the workbook relationships to the worksheet,
 * with the styles beside it. No state is kept and the functions can be called in any order, but
 * packMinimalXlsx has to store each result under the path the others name.
 */
#include "sheet/xlsx_fixed_parts.h"

#include <QString>

namespace {
// XlsxSheetStart spells out this same namespace for the worksheet, so the two must stay equal.
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Serves twice: as the namespace of the r: prefix in the workbook, and as the stem of relationship
// types, where "/styles" or "/worksheet" is appended.
const char kDocRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
} // namespace

namespace XlsxFixedParts {

// The xml default covers only the generic type, so the workbook, sheet and styles each need an
// override. Part names start with a slash here but not in the archive entries: "/xl/styles.xml" is
// the entry "xl/styles.xml".
QByteArray contentTypes()
{
    return QByteArrayLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>");
}

QByteArray packageRelationships()
{
    // The leading QByteArray makes each + a byte array concatenation; two plain literals or char
    // arrays cannot be added.
    return QByteArray("<Relationships xmlns=\"") + kRelNs + "\">"
           "<Relationship Id=\"rId1\" Type=\"" + kDocRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>";
}

// The name goes into an attribute as it is, so the caller must filter and escape it first: a raw
// "&" or double quote would break the part.
QByteArray workbook(const QString &escapedSheetName)
{
    // The r:id must match the worksheet's Id in workbookRelationships().
    return QByteArray("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kDocRelNs + "\">"
           "<sheets><sheet name=\"" + escapedSheetName.toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "</workbook>";
}

// Targets are relative to the workbook's folder, so "styles.xml" means xl/styles.xml.
QByteArray workbookRelationships()
{
    return QByteArray("<Relationships xmlns=\"") + kRelNs + "\">"
           "<Relationship Id=\"rId1\" Type=\"" + kDocRelNs + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" + kDocRelNs + "/styles\" Target=\"styles.xml\"/>"
           "</Relationships>";
}

// Cells pick a style by its position in cellXfs, which must follow the XlsxStyle values: Date is
// 9, the tenth xf, whose numFmtId 165 gives kDateFormat. Fonts, fills and borders are also
// referred to by 0-based position, so append new entries at the end and raise the count.
QByteArray styles()
{
    // Becomes border 1, after the empty border 0.
    const QByteArray thin = "<border><left style=\"thin\"><color rgb=\"FFB7C9C7\"/></left>"
                            "<right style=\"thin\"><color rgb=\"FFB7C9C7\"/></right>"
                            "<top style=\"thin\"><color rgb=\"FFB7C9C7\"/></top>"
                            "<bottom style=\"thin\"><color rgb=\"FFB7C9C7\"/></bottom>"
                            "<diagonal/></border>";
    const QByteArray centred = "<alignment horizontal=\"center\" vertical=\"center\"/>";
    // Custom number formats start at id 164; id 4 is built in and needs no numFmt. Fills 0 and 1
    // are reserved by spreadsheet programs for none and gray125, so the first own fill is 2.
    return QByteArray("<styleSheet xmlns=\"") + kMainNs + "\">"
           "<numFmts count=\"2\">"
           "<numFmt numFmtId=\"164\" formatCode=\"" + kDateTimeFormat + "\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"" + kDateFormat + "\"/>"
           "</numFmts>"
           "<fonts count=\"5\">"
           "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
           "<font><b/><color rgb=\"FFFFFFFF\"/><sz val=\"16\"/><name val=\"Calibri\"/></font>"
           "<font><b/><color rgb=\"FFFFFFFF\"/><sz val=\"10\"/><name val=\"Calibri\"/></font>"
           "<font><b/><sz val=\"10\"/><name val=\"Calibri\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
           "</fonts>"
           "<fills count=\"5\">"
           "<fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill>"
           "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF1F5D5B\"/><bgColor indexed=\"64\"/></patternFill></fill>"
           "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFEAF2F1\"/><bgColor indexed=\"64\"/></patternFill></fill>"
           "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF404040\"/><bgColor indexed=\"64\"/></patternFill></fill>"
           "</fills>"
           "<borders count=\"2\">"
           "<border><left/><right/><top/><bottom/><diagonal/></border>" + thin +
           "</borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"11\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">" + centred + "</xf>"
           "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyAlignment=\"1\">" + centred + "</xf>"
           "<xf numFmtId=\"0\" fontId=\"3\" fillId=\"3\" borderId=\"1\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"3\" borderId=\"1\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"3\" fillId=\"3\" borderId=\"1\" xfId=\"0\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"3\" borderId=\"1\" xfId=\"0\"/>"
           "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"0\" fontId=\"4\" fillId=\"4\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\"/>"
           "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

} // namespace XlsxFixedParts
