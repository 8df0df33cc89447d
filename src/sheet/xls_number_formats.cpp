#include "sheet/xls_number_formats.h"

#include "sheet/biff_record.h"

using namespace Biff;

namespace {
constexpr int kBuiltInDate = 14;     // m/d/yy, shown in the reader's short date
constexpr int kBuiltInDateTime = 22; // m/d/yy h:mm
constexpr int kMaxXfs = 4050;
constexpr int kXfSize = 20;
constexpr int kExcelDefaultCellXf = 15;
constexpr unsigned kStyleXfFlag = 0x0004;       // in the type and parent field
constexpr unsigned char kNumberFormatOwn = 0x04; // in the used-attributes byte
constexpr unsigned char kAllAttributesOwn = 0xFC;

QString formatText(const QByteArray &data)
{
    // Format index, then a string with a 16-bit count and an option byte.
    if (data.size() < 5)
        return QString();
    const unsigned count = u16At(data, 2);
    const bool wide = data[4] & 0x01;
    QString text;
    for (unsigned i = 0; i < count; ++i) {
        const qsizetype p = 5 + (wide ? 2 * i : i);
        if (p + (wide ? 2 : 1) > data.size())
            break;
        text.append(QChar(static_cast<char16_t>(wide ? u16At(data, p)
                                                      : static_cast<unsigned char>(data[p]))));
    }
    return text;
}
} // namespace

bool isDateFormat(int formatIndex, const QString &formatText)
{
    if ((formatIndex >= 14 && formatIndex <= 22) || (formatIndex >= 45 && formatIndex <= 47)
        || (formatIndex >= 27 && formatIndex <= 36) || (formatIndex >= 50 && formatIndex <= 58))
        return true;
    if (formatIndex < 164 || formatText.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < formatText.size(); ++i) {
        const QChar c = formatText[i].toLower();
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u's') {
            return true;
        }
    }
    return false;
}

XfTable::XfTable(const std::vector<BiffRecord> &records, size_t globalsEnd)
{
    for (size_t i = 0; i < globalsEnd && i < records.size(); ++i) {
        if (records[i].type == Xf) {
            m_xfs.push_back(records[i].data);
            m_lastXfIndex = i;
        } else if (records[i].type == Format && records[i].data.size() >= 2) {
            m_formats.insert(static_cast<int>(u16At(records[i].data, 0)), formatText(records[i].data));
        }
    }
}

bool XfTable::isStyleXf(int xf) const
{
    return u16At(m_xfs[static_cast<size_t>(xf)], 4) & kStyleXfFlag;
}

int XfTable::addCellCopy(int xf, int numberFormat)
{
    const int index = static_cast<int>(m_xfs.size() + m_added.size());
    if (index >= kMaxXfs)
        return -1;
    BiffRecord copy;
    copy.type = Xf;
    copy.data = m_xfs[static_cast<size_t>(xf)];
    if (isStyleXf(xf)) {
        // A cell XF whose parent is that style; protection bits stay.
        const unsigned typeAndParent = u16At(copy.data, 4);
        setU16At(copy.data, 4, (typeAndParent & 0x0003u) | (static_cast<unsigned>(xf) << 4));
        // Every attribute is the cell XF's own (a style XF's flags say the opposite).
        copy.data[9] = static_cast<char>(copy.data[9] | kAllAttributesOwn);
    }
    if (numberFormat >= 0) {
        setU16At(copy.data, 2, static_cast<unsigned>(numberFormat));
        copy.data[9] = static_cast<char>(copy.data[9] | kNumberFormatOwn);
    }
    m_added.push_back(copy);
    return index;
}

int XfTable::cellXf(int xf)
{
    if (xf < 0) {
        const int count = static_cast<int>(m_xfs.size());
        if (count > kExcelDefaultCellXf && m_xfs[kExcelDefaultCellXf].size() >= kXfSize
            && !isStyleXf(kExcelDefaultCellXf))
            return kExcelDefaultCellXf;
        for (int i = 0; i < count; ++i)
            if (m_xfs[static_cast<size_t>(i)].size() >= kXfSize && !isStyleXf(i))
                return i;
        return count > 0 ? cellXf(0) : kExcelDefaultCellXf;
    }
    if (xf >= static_cast<int>(m_xfs.size()) || m_xfs[static_cast<size_t>(xf)].size() < kXfSize
        || !isStyleXf(xf))
        return xf;
    if (const auto it = m_cellCopies.constFind(xf); it != m_cellCopies.constEnd())
        return *it;
    const int index = addCellCopy(xf, -1);
    if (index < 0)
        return xf;
    m_cellCopies.insert(xf, index);
    return index;
}

int XfTable::dateXf(int xf, bool dateOnly)
{
    if (xf < 0 || xf >= static_cast<int>(m_xfs.size()) || m_xfs[static_cast<size_t>(xf)].size() < kXfSize)
        return xf;
    const QByteArray &original = m_xfs[static_cast<size_t>(xf)];
    const int format = static_cast<int>(u16At(original, 2));
    if (!isStyleXf(xf) && isDateFormat(format, m_formats.value(format)))
        return xf;
    const int key = xf << 1 | (dateOnly ? 1 : 0);
    if (const auto it = m_dateCopies.constFind(key); it != m_dateCopies.constEnd())
        return *it;
    const int dateFormat = isDateFormat(format, m_formats.value(format)) ? format
                           : dateOnly                                    ? kBuiltInDate
                                                                         : kBuiltInDateTime;
    const int index = addCellCopy(xf, dateFormat);
    if (index < 0)
        return xf;
    m_dateCopies.insert(key, index);
    return index;
}
