#include "readings/readout_records.h"

#include "readings/readout_cleaning.h"

TableReadout cleanTableReadout(const QString &raw)
{
    TableReadout readout;
    readout.brand = readoutBrand(raw);
    readout.anyLine = !raw.isEmpty();
    readout.lines = cleanReadoutLines(raw);
    return readout;
}

namespace {

// The record of a line lying in text.
IndexRecord indexRecord(QStringView line, const QString &text)
{
    return {splitSParsView(line), line.contains(u'('), text};
}

IndexRecords splitBlock(const QString &text, QStringView block)
{
    IndexRecords records;
    records.reserve(block.count(u'\n') + 1); // a hint: readouts end their lines in CR LF
    forEachReadoutLine(block, [&records, &text](QStringView line) { records.append(indexRecord(line, text)); });
    return records;
}

} // namespace

IndexRecords splitIndexRecords(const QStringList &lines)
{
    IndexRecords records;
    records.reserve(lines.size());
    for (const QString &line : lines)
        records.append(indexRecord(line, line));
    return records;
}

const IndexReadout::Parts &IndexReadout::parts() const
{
    std::call_once(m_once, [this] {
        // The records point into the raw text itself when one data frame
        // holds the readout; the data of several is joined once.
        m_parts.brand = readoutBrand(m_raw);
        const ReadoutData block = readoutDataBlock(m_raw);
        m_parts.records = splitBlock(block.owner, block.text);
    });
    return m_parts;
}
