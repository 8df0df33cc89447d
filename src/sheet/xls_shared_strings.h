#pragma once

#include "sheet/biff_stream.h"

#include <QHash>
#include <QString>

// The shared string table of a template's globals (SST, its CONTINUE records
// and EXTSST), grown by texts added at its end. The strings already there
// and their records stay as they were; only the counts in the SST and the
// bucket index (EXTSST) are written anew.
class TemplateStringTable
{
public:
    // streamSize: the size of the workbook stream the records come from;
    // the records made here get stream positions beyond it.
    TemplateStringTable(const std::vector<BiffRecord> &records, size_t globalsEnd,
                        qsizetype streamSize, const QString &path);

    // Index of text in the table, added at its end when new; counts one use.
    // Throws SheetError naming the file when the table cannot be read.
    quint32 add(const QString &text);
    // One use fewer: a cell that held a string of the table was replaced.
    void release();

    // The table's count of uses, for its SST record.
    quint32 total() const { return m_total; }

    bool grown() const { return !m_added.empty(); }
    // The records from first() to last() (inclusive) give way to records();
    // with no table in the template, first() is the globals' EOF and last()
    // lies before it, so the new table goes in front of the EOF.
    size_t first() const { return m_first; }
    size_t last() const { return m_last; }
    std::vector<BiffRecord> records() const;

private:
    void readStarts() const;

    const std::vector<BiffRecord> *m_source;
    QString m_path;
    size_t m_first = 0;
    size_t m_last = 0;
    size_t m_continueEnd = 0; // one past the last CONTINUE of the SST
    qsizetype m_madeBase = 0;
    quint32 m_total = 0;
    quint32 m_unique = 0;
    QHash<QString, quint32> m_index;
    std::vector<QString> m_added;
    // Old stream position and offset in its record of each existing string.
    mutable std::vector<std::pair<qsizetype, qsizetype>> m_starts;
};
