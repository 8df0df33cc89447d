#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The records of a BIFF workbook stream, each with the position it had in the
// stream it was read from (-1 for a record made here).
struct BiffRecord
{
    std::uint16_t type = 0;
    QByteArray data;
    qsizetype offset = -1;
};

// Splits a workbook stream into records. Throws SheetError naming path when
// a record runs past the end of the stream.
std::vector<BiffRecord> readBiffRecords(const QByteArray &stream, const QString &path);

// Joins records into a stream and moves every absolute stream position that
// the records hold (sheet positions, row-block indexes, string-table buckets)
// to where the record it pointed into now lies.
QByteArray writeBiffRecords(std::vector<BiffRecord> records);
