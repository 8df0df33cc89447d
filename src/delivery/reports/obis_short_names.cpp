/*
 * Looks up a short channel name for an OBIS code in a fixed table. The code is trimmed and
 * compared with the keys in two passes, first for equality and then for a key contained in it.
 * Within a pass the first hit wins, so the order of the table is part of the result.
 */
#include "delivery/reports/obis_short_names.h"

#include <iterator>

namespace {

struct ShortName
{
    const char16_t *key;
    const char16_t *name;
};

// Searched in this order: the keys with the "1-1:" prefix, then the bare ones.
constexpr ShortName kShortNames[] = {
    {u"1-1:1.29", u"AEnrImp"},       {u"1-1:2.29", u"AEnrExp"},       {u"1-1:3.29", u"REnrImp"},
    {u"1-1:4.29", u"REnrExp"},       {u"1-1:5.29", u"RindEnrImp"},    {u"1-1:6.29", u"RcapEnrImp"},
    {u"1-1:7.29", u"RindEnrExp"},    {u"1-1:8.29", u"RcapEnrExp"},    {u"1-1:1.5", u"PimpAvrDm"},
    {u"1-1:2.5", u"PexpAvrDm"},      {u"1-1:3.5", u"QimpAvrDm"},      {u"1-1:4.5", u"QexpAvrDm"},
    {u"1-1:5.5", u"Q1indimpAvrDm"},  {u"1-1:6.5", u"Q2capimpAvrDm"},  {u"1-1:7.5", u"Q3indexpAvrDm"},
    {u"1-1:8.5", u"Q4capexpAvrDm"},  {u"1.29", u"AEnrImp"},           {u"2.29", u"AEnrExp"},
    {u"3.29", u"REnrImp"},           {u"4.29", u"REnrExp"},           {u"5.29", u"R1IndEnrImp"},
    {u"6.29", u"R2CapEnrImp"},       {u"7.29", u"R3IndEnrExp"},       {u"8.29", u"R4CapEnrExp"},
    {u"1.5", u"PimpAvrDm"},          {u"2.5", u"PexpAvrDm"},          {u"3.5", u"QimpAvrDm"},
    {u"4.5", u"QexpAvrDm"},          {u"5.5", u"Q1indimpAvrDm"},      {u"6.5", u"Q2capimpAvrDm"},
    {u"7.5", u"Q3indexpAvrDm"},      {u"8.5", u"Q4capexpAvrDm"},
};
// Guards against rows lost or added by accident; adding a key on purpose means raising this number
// too.
static_assert(std::size(kShortNames) == 32);

} // namespace

QString ObisShortName(const QString &obis)
{
    const QString code = obis.trimmed();
    if (code.isEmpty())
        return {};
    // No present key contains an earlier one, so both passes agree on exact keys. This pass
    // matters once a longer key is placed after a shorter one that it contains.
    for (const ShortName &entry : kShortNames) {
        if (code.compare(QString::fromUtf16(entry.key), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(entry.name);
    }
    // Handles codes with further groups. "1-1:5.29.0" contains both "1-1:5.29" and "5.29"; the
    // prefixed key comes first and gives "RindEnrImp", whereas "5.29.0" reaches the bare key and
    // gives "R1IndEnrImp".
    for (const ShortName &entry : kShortNames) {
        if (code.contains(QString::fromUtf16(entry.key), Qt::CaseSensitive))
            return QString::fromUtf16(entry.name);
    }
    return {};
}
