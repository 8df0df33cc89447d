#include "sheet/xls_shared_strings.h"

#include "sheet/biff_record.h"
#include "sheet/sheet_error.h"

#include <algorithm>

using namespace Biff;

namespace {
// Records made here are given stream positions this far apart, beyond the
// stream, so that writing the stream can tell where each of them lands.
constexpr qsizetype kMadeRecordSpacing = 16384;
} // namespace

TemplateStringTable::TemplateStringTable(const std::vector<BiffRecord> &records, size_t globalsEnd,
                                         qsizetype streamSize, const QString &path)
    : m_source(&records), m_path(path), m_madeBase(streamSize + kMadeRecordSpacing)
{
    size_t sst = 0;
    while (sst < globalsEnd && records[sst].type != Sst)
        ++sst;
    if (sst == globalsEnd) {
        m_first = globalsEnd;
        m_last = globalsEnd - 1;
        m_continueEnd = globalsEnd;
        return;
    }
    if (records[sst].data.size() < 8)
        throw SheetError(QStringLiteral("%1 is damaged: its shared string table is too short").arg(path));
    m_first = sst;
    m_continueEnd = sst + 1;
    while (m_continueEnd < globalsEnd && records[m_continueEnd].type == Continue)
        ++m_continueEnd;
    m_last = m_continueEnd < globalsEnd && records[m_continueEnd].type == ExtSst ? m_continueEnd
                                                                                 : m_continueEnd - 1;
    m_total = u32At(records[sst].data, 0);
    m_unique = u32At(records[sst].data, 4);
}

quint32 TemplateStringTable::add(const QString &text)
{
    ++m_total;
    if (const auto it = m_index.constFind(text); it != m_index.constEnd())
        return *it;
    const quint32 index = m_unique + static_cast<quint32>(m_added.size());
    m_index.insert(text, index);
    m_added.push_back(text);
    return index;
}

void TemplateStringTable::release()
{
    if (m_total > 0)
        --m_total;
}

// Walks the strings already in the table, as a reader does: a string's count
// and option byte (and its rich-text and phonetic sizes) never split; its
// characters go on after an option byte of their own; its formatting runs
// and phonetic data go on without one.
void TemplateStringTable::readStarts() const
{
    m_starts.clear();
    if (m_first >= m_continueEnd)
        return;
    const std::vector<BiffRecord> &records = *m_source;
    size_t part = m_first;
    qsizetype at = 8;
    auto damaged = [this]() {
        return SheetError(QStringLiteral("%1 is damaged: its shared string table ends before its "
                                         "last string").arg(m_path));
    };
    auto nextPart = [&]() {
        if (++part >= m_continueEnd)
            throw damaged();
        at = 0;
    };
    auto need = [&](qsizetype bytes) {
        if (at + bytes > records[part].data.size())
            throw damaged();
    };
    for (quint32 i = 0; i < m_unique; ++i) {
        if (at >= records[part].data.size())
            nextPart();
        m_starts.emplace_back(records[part].offset + 4 + at, 4 + at);
        need(3);
        const QByteArray &head = records[part].data;
        qsizetype characters = u16At(head, at);
        unsigned flags = static_cast<unsigned char>(head[at + 2]);
        at += 3;
        qsizetype trailing = 0;
        if (flags & 0x08) {
            need(2);
            trailing += 4 * static_cast<qsizetype>(u16At(records[part].data, at));
            at += 2;
        }
        if (flags & 0x04) {
            need(4);
            trailing += static_cast<qsizetype>(u32At(records[part].data, at));
            at += 4;
        }
        while (characters > 0) {
            if (at >= records[part].data.size()) {
                nextPart();
                need(1);
                flags = static_cast<unsigned char>(records[part].data[0]);
                at = 1;
            }
            const int width = flags & 0x01 ? 2 : 1;
            const qsizetype count = std::min(characters, (records[part].data.size() - at) / width);
            if (count == 0)
                throw damaged();
            at += count * width;
            characters -= count;
        }
        while (trailing > 0) {
            if (at >= records[part].data.size())
                nextPart();
            const qsizetype count = std::min(trailing, records[part].data.size() - at);
            at += count;
            trailing -= count;
        }
    }
}

std::vector<BiffRecord> TemplateStringTable::records() const
{
    const std::vector<BiffRecord> &source = *m_source;
    readStarts();
    std::vector<BiffRecord> out;
    std::vector<QByteArray> made;
    if (m_first < m_continueEnd) {
        BiffRecord sst = source[m_first];
        setU32At(sst.data, 0, m_total);
        setU32At(sst.data, 4, m_unique + static_cast<quint32>(m_added.size()));
        out.push_back(sst);
        out.insert(out.end(), source.begin() + static_cast<qsizetype>(m_first) + 1,
                   source.begin() + static_cast<qsizetype>(m_continueEnd));
    } else {
        made.emplace_back();
        putU32(made.back(), m_total);
        putU32(made.back(), static_cast<quint32>(m_added.size()));
    }
    // New strings go into records of their own, so the old ones stay as they were.
    std::vector<std::pair<qsizetype, qsizetype>> starts = m_starts;
    std::vector<SharedStringStart> addedStarts;
    for (const QString &text : m_added)
        addedStarts.push_back(appendSharedString(made, text));
    for (size_t r = 0; r < made.size(); ++r) {
        const bool isSst = out.empty();
        out.push_back(BiffRecord{isSst ? Sst : Continue, made[r],
                                 m_madeBase + static_cast<qsizetype>(r) * kMadeRecordSpacing});
    }
    for (const SharedStringStart &s : addedStarts)
        starts.emplace_back(m_madeBase + static_cast<qsizetype>(s.record) * kMadeRecordSpacing + 4
                                + s.offset,
                            4 + s.offset);

    const qsizetype unique = static_cast<qsizetype>(starts.size());
    const qsizetype perBucket = std::max<qsizetype>(8, (unique + 127) / 128);
    BiffRecord ext{ExtSst, {}, m_madeBase - kMadeRecordSpacing / 2};
    if (m_last >= m_continueEnd && m_last < source.size())
        ext.offset = source[m_last].offset;
    putU16(ext.data, static_cast<unsigned>(perBucket));
    for (qsizetype i = 0; i < unique; i += perBucket) {
        putU32(ext.data, static_cast<std::uint32_t>(starts[static_cast<size_t>(i)].first));
        putU16(ext.data, static_cast<unsigned>(starts[static_cast<size_t>(i)].second));
        putU16(ext.data, 0);
    }
    out.push_back(ext);
    return out;
}
