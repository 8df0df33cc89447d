#pragma once

#include "readings/profile_header.h"
#include "readings/profile_lines.h"

#include <QString>
#include <QStringList>

#include <mutex>

// The cleaned lines of a load-profile or event-log readout (a programming-mode
// read): the data of the readout's frames (readReadoutFrames: whatever came
// before the identification or stands between the frames goes, and so do
// the meter's password requests, whatever their operand), without blanks
// and control characters at both ends, split into lines; the first is the
// first block header or event record. Empty when nothing is left.
QStringList cleanProfileReadout(const QString &raw);

// A finished job's profile or event-log readout handed over raw: it is
// cleaned at its first use, on whichever thread comes first (the sheet's
// file thread or the writer thread, never the window thread), and the other
// user waits for that and gets the same lines. Shared read-only between
// threads.
class ProfileReadout
{
public:
    struct Parts
    {
        QString brand;
        ProfileLines lines;        // the cleaned lines
        ProfileHeader header;      // read from the first block header
        qsizetype headerLine = -1; // the first block header's line ("P..."); -1: none
        bool errorReply = false;   // the first line is the meter's "ERROR" reply
        // Why a load profile's lines cannot be read as blocks (period lines
        // before the first block header, a header whose period does not
        // read); empty when they can, or hold no header at all.
        QString unreadable;
        // Lines for a writer: the readout holds some and is no error reply.
        bool hasData() const { return !lines.isEmpty() && !errorReply; }
    };

    explicit ProfileReadout(QString raw) : m_raw(std::move(raw)) {}
    ProfileReadout(const ProfileReadout &) = delete;
    ProfileReadout &operator=(const ProfileReadout &) = delete;

    // Any thread.
    const Parts &parts() const;

private:
    const QString m_raw;
    mutable std::once_flag m_once;
    mutable Parts m_parts;
};
