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

IndexRecords splitIndexRecords(const QStringList &lines)
{
    IndexRecords records;
    records.reserve(lines.size());
    for (const QString &line : lines)
        records.append({splitSPars(line), line.contains(u'(')});
    return records;
}

const IndexReadout::Parts &IndexReadout::parts() const
{
    std::call_once(m_once, [this] {
        const TableReadout readout = cleanTableReadout(m_raw);
        m_parts.brand = readout.brand;
        m_parts.records = splitIndexRecords(readout.lines);
    });
    return m_parts;
}
