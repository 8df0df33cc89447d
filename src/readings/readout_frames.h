#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A stored readout read by its frames. After the meter's identification line
// (identificationStart) everything the meter said stands in frames: a
// request SOH, two command characters, STX, its operand, ETX (or EOT) and
// the block check character (SOH "B0" ETX without an operand); data STX (or
// SUB) ... ETX or EOT and the block check character. Whatever stands outside
// the frames (the noise of the line, ACK and NAK, stray bytes and lines, an
// echo of what the station sent) is no part of the readout, and so is a
// frame that another frame's start breaks off.
struct ReadoutFrame
{
    enum class Kind { Request, Data };
    Kind kind = Kind::Data;
    QStringView text;   // a request's operand (STX to ETX), or the data (STX to ETX or EOT)
    bool ended = false; // its ETX or EOT came
};

struct ReadoutFrames
{
    // The identification line without its line break; empty when the text
    // holds none (its frames are then read from its start).
    QStringView identification;
    QList<ReadoutFrame> frames; // in the order they came, views into the raw text
};

// The frames of `raw`; the views point into it.
ReadoutFrames readReadoutFrames(QStringView raw);

// The data of a readout: the text of its data frames joined, as a view into
// `owner`. The owner is the raw text itself (shared, not copied) when one
// data frame holds it all.
struct ReadoutData
{
    QString owner;
    QStringView text;
};

ReadoutData readoutData(const QString &raw);

// The text of every frame, requests' operands and data, joined in the order
// they came.
QString readoutFramesText(const QString &raw);
