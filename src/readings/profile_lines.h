#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The cleaned lines of a profile or event-log readout: one text and a view
// of every line into it, so that a year of periods costs two allocations,
// not one for each line. A copy shares the text, so its views stay valid;
// the text is never written after the lines are cut.
class ProfileLines
{
public:
    ProfileLines() = default;
    // Lines handed over one by one.
    ProfileLines(const QStringList &lines); // NOLINT(google-explicit-constructor): a list is lines too
    // The lines of text[from, to), whose line breaks are all CR LF.
    static ProfileLines cutAtCrLf(QString text, qsizetype from, qsizetype to);

    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QStringView at(qsizetype i) const { return m_lines.at(i); }
    QStringView first() const { return m_lines.first(); }
    QList<QStringView>::const_iterator begin() const { return m_lines.cbegin(); }
    QList<QStringView>::const_iterator end() const { return m_lines.cend(); }

    QStringList toStringList() const;

private:
    QString m_text;
    QList<QStringView> m_lines;
};

// Whether a line of a profile or event-log readout holds anything but blanks
// and control characters: every such line is a record the writers store.
bool isRecordLine(QStringView line);
// Whether a record line is a block header (or an event record): it starts
// with "P"; every other record line of a load profile is a period.
bool isBlockHeaderLine(QStringView line);
// How many period lines (record lines that are no block header) the lines hold.
qsizetype periodLineCount(const ProfileLines &lines);
// Whether a period line is cut short: a "(" stands without its ")".
bool periodLineCut(QStringView line);
