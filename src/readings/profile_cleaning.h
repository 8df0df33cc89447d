#pragma once

#include "readings/profile_header.h"
#include "readings/profile_lines.h"

#include <QString>
#include <QStringList>

#include <mutex>

// The readout from the "/" of its identification on: what a noisy line or a
// waking converter sent before it goes. The text itself when it begins there
// or holds no "/".
QString fromIdentification(const QString &raw);

// The cleaned lines of a load-profile or event-log readout (a programming-mode
// read): what comes before the identification goes (fromIdentification), the
// identification text after "/" up to the first "P" goes, SUB
// counts as STX, the meter's empty password request "/P0" STX "()" ETX "`"
// ACK STX goes, and what is left is split into lines; the first is the first
// block header or event record, the last may still end in ETX and the block
// check character. Empty when nothing is left.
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
        ProfileLines lines;      // the cleaned lines
        ProfileHeader header;    // read from the first line
        bool errorReply = false; // the first line is the meter's "ERROR" reply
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
