#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How export files write one value. Texts are handled as UTF-8 bytes, so a
// million rows go out without a text object per value.

// The value of a real in general format: up to 15 significant digits, "." as
// decimal separator, no grouping, an exponent form ("1E-7") for very large or
// very small values.
void appendGeneralNumber(QByteArray &out, double value);

// The same text written into a buffer of kGeneralNumberMax bytes; returns
// its length.
constexpr qsizetype kGeneralNumberMax = 64;
qsizetype formatGeneralNumber(char *buffer, double value);

// True when the text is a number as JSON writes one (and a spreadsheet reads
// as a number): an optional "-", digits, an optional fraction and exponent.
bool isJsonNumberText(QByteArrayView text);

// The value between double quotes, each double quote inside doubled.
void appendQuoted(QByteArray &out, QByteArrayView utf8);

// True when a spreadsheet opening a CSV or TXT file would take the text for
// a formula: it starts with TAB or CR, or its first character that is not a
// blank, TAB, CR or LF is "=", "+", "-" or "@", and it is not a plain decimal
// number ("-12.5" stays a number; " =1" and LF "=1" are formulas).
bool opensAsFormula(QByteArrayView utf8);

// appendQuoted of a text field of a CSV or TXT file: a text that would open
// as a formula gets a leading apostrophe, so it opens as the text it is.
void appendQuotedText(QByteArray &out, QByteArrayView utf8);

// The text escaped for XML, without the characters XML cannot hold. CR is
// written "&#13;", since a reader would turn it into LF.
void appendXmlText(QByteArray &out, QByteArrayView utf8);

// appendXmlText for an attribute value: TAB, LF and CR as "&#9;", "&#10;"
// and "&#13;", since a reader turns them into blanks there.
void appendXmlAttribute(QByteArray &out, QByteArrayView utf8);

// A JSON string: the double quote, the backslash and the slash after a
// backslash; backspace, TAB, LF, form feed and CR as \b \t \n \f \r; every
// other character below 32 or above 127 as \u and four upper-case hex digits.
void appendJsonString(QByteArray &out, QByteArrayView utf8);

// A channel column: "c" followed by a decimal number above 0, 2 or 3
// characters long ("c1" .. "c99").
bool IsChannelColumn(const QString &name);

// The code trimmed; a non-empty code without ":" gets the prefix "1-1:".
QString NormalizeObisCode(const QString &code);

// The normalized code (or fieldName when it is empty), then ", " and the
// trimmed unit when the unit is not blank.
QString ChannelLabel(const QString &obisCode, const QString &unit, const QString &fieldName);
