#pragma once

#include "readings/readout_frames.h"
#include "util/iec_identification.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Splits a text into lines at CR LF, LF or CR; a final line break does not
// start another line, and an empty text has no lines.
QStringList splitReadoutLines(const QString &text);

// The lines of a text as splitReadoutLines cuts them, handed to take as
// views into the text, without copying it.
template <typename Take>
void forEachReadoutLine(QStringView text, Take &&take)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    const QChar *chars = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        take(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        take(text.sliced(start));
}

// The text trimmed of blanks and control characters at both ends.
QString trimControls(const QString &text);

// The three manufacturer letters after "/" of a readout's identification
// line (its first line when it holds none of that form), when they are three
// letters or digits; otherwise the empty text, so that nothing else ever
// names a code-name file.
QString readoutBrand(const QString &raw);

// The data lines of a table readout: its data block split into lines.
// Empty when the block is missing.
QStringList cleanReadoutLines(const QString &raw);

// The data block of a table readout: the text of its data frames
// (readReadoutFrames) up to its first "!", the readout's end; empty when no
// "!" came (a readout cut short).
ReadoutData readoutDataBlock(const QString &raw);
