/*
 * Takes a workbook stream apart into records and joins it again after records were added, dropped
 * or resized. Each record read keeps its old offset; on writing, a first pass adds up the lengths
 * to learn where each record will land, and a second pass rewrites the stored positions and
 * appends the bytes. Data of records with a negative offset is written as it is.
 */
#include "sheet/biff_stream.h"

#include "sheet/biff_record.h"
#include "sheet/sheet_error.h"

#include <algorithm>

using namespace Biff;

std::vector<BiffRecord> readBiffRecords(const QByteArray &stream, const QString &path)
{
    std::vector<BiffRecord> records;
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const unsigned type = u16At(stream, at);
        const unsigned length = u16At(stream, at + 2);
        if (type == 0 && length == 0) {
            // Padding after the last substream.
            break;
        }
        // Checked before the copy, because QByteArray::mid would quietly return fewer bytes than
        // the header announces.
        if (at + 4 + length > stream.size())
            throw SheetError(QStringLiteral("%1 is damaged: record 0x%2 at byte %3 runs past the "
                                            "end of the workbook stream")
                                 .arg(path)
                                 .arg(type, 4, 16, QLatin1Char('0'))
                                 .arg(at));
        records.push_back(BiffRecord{static_cast<std::uint16_t>(type), stream.mid(at + 4, length), at});
        at += 4 + length;
    }
    return records;
}

namespace {

// Where an old stream position lies now: in the same record, at the same
// distance from its start. A position in no kept record stays as it was.
class PositionMap
{
public:
    void add(qsizetype oldOffset, qsizetype newOffset, qsizetype size)
    {
        m_entries.push_back({oldOffset, newOffset, size});
    }
    // Must run after the last add and before the first map, which searches by halves.
    void sort()
    {
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry &a, const Entry &b) { return a.oldOffset < b.oldOffset; });
    }
    std::uint32_t map(std::uint32_t oldPosition) const
    {
        // Finds the first entry beyond the position, so the one before it is the only candidate.
        // With a record of 10 bytes moved from 20 to 50, position 24 becomes 54, while 30 lies
        // past its end and stays 30.
        const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), oldPosition,
                                         [](qsizetype p, const Entry &e) { return p < e.oldOffset; });
        if (it == m_entries.begin())
            return oldPosition;
        const Entry &e = *(it - 1);
        if (oldPosition >= e.oldOffset + e.size)
            return oldPosition;
        return static_cast<std::uint32_t>(e.newOffset + (oldPosition - e.oldOffset));
    }

private:
    struct Entry
    {
        qsizetype oldOffset;
        qsizetype newOffset;
        qsizetype size;
    };
    std::vector<Entry> m_entries;
};

} // namespace

QByteArray writeBiffRecords(std::vector<BiffRecord> records)
{
    PositionMap positions;
    qsizetype at = 0;
    // Lengths are final here: the second pass overwrites positions in place and never changes a
    // size.
    for (const BiffRecord &r : records) {
        if (r.offset >= 0)
            positions.add(r.offset, at, 4 + r.data.size());
        at += 4 + r.data.size();
    }
    positions.sort();

    QByteArray stream;
    stream.reserve(at);
    for (BiffRecord &r : records) {
        if (r.offset >= 0) {
            switch (r.type) {
            case BoundSheet:
                if (r.data.size() >= 4)
                    setU32At(r.data, 0, positions.map(u32At(r.data, 0)));
                break;
            case Index:
                // Reserved, first row, last row, then the position of the
                // column-width default and of each row block's DBCELL.
                for (qsizetype p = 12; p + 4 <= r.data.size(); p += 4)
                    if (u32At(r.data, p) != 0)
                        setU32At(r.data, p, positions.map(u32At(r.data, p)));
                break;
            case ExtSst:
                // Entries of 8 bytes follow a 2-byte field. Only the position in the first four
                // bytes moves; the rest stays valid because a position keeps its distance from the
                // record's start.
                for (qsizetype p = 2; p + 8 <= r.data.size(); p += 8)
                    setU32At(r.data, p, positions.map(u32At(r.data, p)));
                break;
            default:
                break;
            }
        }
        appendRecord(stream, r.type, r.data);
    }
    return stream;
}
