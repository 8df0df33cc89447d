#include "sheet/xls_number_formats.h"

#include "sheet/biff_record.h"

using namespace Biff;

namespace {
constexpr int kBuiltInDate = 14;     // m/d/yy, shown in the reader's short date
constexpr int kBuiltInDateTime = 22; // m/d/yy h:mm
constexpr int kMaxXfs = 4050;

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

int XfTable::dateXf(int xf, bool dateOnly)
{
    if (xf < 0 || xf >= static_cast<int>(m_xfs.size()) || m_xfs[static_cast<size_t>(xf)].size() < 20)
        return xf;
    const QByteArray &original = m_xfs[static_cast<size_t>(xf)];
    const int format = static_cast<int>(u16At(original, 2));
    if (isDateFormat(format, m_formats.value(format)))
        return xf;
    const int key = xf << 1 | (dateOnly ? 1 : 0);
    if (const auto it = m_dateCopies.constFind(key); it != m_dateCopies.constEnd())
        return *it;
    const int index = static_cast<int>(m_xfs.size() + m_added.size());
    if (index >= kMaxXfs)
        return xf;
    BiffRecord copy;
    copy.type = Xf;
    copy.data = original;
    setU16At(copy.data, 2, dateOnly ? kBuiltInDate : kBuiltInDateTime);
    copy.data[9] = static_cast<char>(copy.data[9] | 0x04); // the number format is its own
    m_added.push_back(copy);
    m_dateCopies.insert(key, index);
    return index;
}
