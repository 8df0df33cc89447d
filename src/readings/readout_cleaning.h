#pragma once

#include <QString>
#include <QStringList>

// Splits a text into lines at CR LF, LF or CR; a final line break does not
// start another line, and an empty text has no lines.
QStringList splitReadoutLines(const QString &text);

// The text trimmed of blanks and control characters at both ends.
QString trimControls(const QString &text);

// The three manufacturer letters after "/" of a readout's identification
// line (its first line), when they are three letters or digits; otherwise
// the empty text, so that nothing else ever names a code-name file.
QString readoutBrand(const QString &raw);

// The data lines of a readout's data block: the text strictly between the
// first STX and the first "!" after the identification line has gone (an
// SUB counts as STX), split into lines. Empty when the block is missing.
QStringList cleanReadoutLines(const QString &raw);
