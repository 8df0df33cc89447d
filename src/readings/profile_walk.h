#pragma once

#include "readings/parse_records.h"
#include "readings/profile_lines.h"
#include "readings/repeated_hour.h"
#include "readings/stored_time.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// Walks a load profile's cleaned lines in order, as the profile writer
// stores them. A block header ("P...") sets the running time to the block's
// start minus one period; each period line ("(...)") moves it to the end of
// its interval (RoundUpToInterval) plus one period and reads its values.
// A period line before any block header has no time and is passed over.
//
// The running time is the meter's wall clock, counted in milliseconds on a
// plain clock without summer time, so that a change of summer time on this
// computer does not bend the steps; the winter copy of a repeated hour is
// stored one millisecond after its summer copy (RepeatedHourMark).
class ProfileWalk
{
public:
    enum class Item { BlockHeader, Period, End };

    // `now` stands for a first block whose start does not read.
    ProfileWalk(const ProfileLines &lines, int periodMin, int channels, const QDateTime &now);

    Item next();

    // The line of the current item and its index among the lines.
    qsizetype index() const { return m_index; }
    QStringView line() const { return m_lines.at(m_index); }

    // After a block header: its time stamp (field 1), and whether it read
    // as the block's start (the time goes on from the last period if not).
    const QString &stamp() const { return m_stamp; }
    bool startRead() const { return m_startRead; }
    // After a block header: the time its first period will take.
    QDateTime firstPeriodTime() const;

    // After a period: its wall-clock time, its stored text (valid until the
    // next item) and its values, 0 for a value that does not read.
    QDateTime time() const;
    QStringView storedText() const { return m_storedText; }
    double value(int k) const { return m_values[k]; }

private:
    void blockHeader();
    void period();
    qint64 stepped(qint64 msecs) const;

    const ProfileLines &m_lines;
    const int m_periodMin;
    const int m_channels;
    const QDateTime m_now;
    qsizetype m_index = -1;
    bool m_hasTime = false;
    qint64 m_time = 0; // milliseconds since the epoch on the plain clock
    QString m_stamp;
    bool m_startRead = false;
    RepeatedHourMark m_repeated;
    StoredPeriodTexts m_texts;
    QStringView m_storedText;
    FieldViews m_fields;
    QVarLengthArray<double, 32> m_values;
};
