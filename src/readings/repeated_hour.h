#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The season digit a meter puts before a block header's time stamp in the
// 13-character form (syymmddhhmmss): 1 for summer time, 0 for winter time;
// none for the other forms.
std::optional<int> meterSeasonDigit(const QString &stamp);

// When a meter's clock goes back from summer to winter time it gives the
// hour before the change twice, the second time as a block of its own whose
// header carries the winter digit. Both copies are kept: the summer copy at
// its wall-clock time, the winter copy one millisecond later, so that no
// period of one takes the place of the other.
//
// Walk a readout's lines in order: `blockHeader` with the time stamp of
// every block header, `periodTime` with the wall-clock time of every period.
// A period of a winter block is the winter copy when the summer clock of the
// same readout has already given a period at its time or less than one hour
// after it. Every other period, and every period of a readout whose headers
// carry no season digit, keeps its time.
class RepeatedHourMark
{
public:
    void blockHeader(const QString &stamp);
    // The time the period at `wall` is stored and shown at.
    QDateTime periodTime(const QDateTime &wall);
    // The same on a clock counted in milliseconds since the epoch.
    qint64 periodMSecs(qint64 wallMSecs);
    // Whether the last block header carried a season digit.
    bool blockHasSeason() const { return m_season.has_value(); }

private:
    std::optional<int> m_season;
    std::optional<qint64> m_lastSummer; // milliseconds since the epoch
};
