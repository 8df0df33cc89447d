/*
 * Turns what the group editor holds as text or list positions into values the window can act on,
 * and back, without touching widgets or the database. Presets and date choices sit in constant
 * tables read by index, and an index out of range gives a fallback instead of a failure. The
 * advisor derives an interval in minutes from the schedule text, picks one band for it and fills
 * in the allowed reading positions, the meter limit and the rule text. The list restriction then
 * applies that advice, so the advice has to be computed from the current schedule first.
 */
#include "schedule/panels/group_editor_rules.h"

#include "schedule/groups/okuma_araligi.h"
#include "util/lang_res.h"

#include <initializer_list>

namespace {

struct CronPreset
{
    quint16 captionId;
    const char16_t *text;
};

// The position is the preset's identity: entry 7 must stay the hourly one named by
// kCronPresetDefault, and the manual entry must stay last. Entries 0 and 9 hold the same text, so
// a search from the start finds 0.
constexpr CronPreset kCronPresets[kCronPresetCount] = {
    {274, u"0 0 0 * * *"},   {275, u"0 * * * * *"}, {276, u"0 */2 * * * *"}, {277, u"0 */5 * * * *"},
    {278, u"0 */10 * * * *"}, {279, u"0 */15 * * * *"}, {280, u"0 */30 * * * *"}, {281, u"0 0 * * * *"},
    {282, u"0 0 */6 * * *"}, {274, u"0 0 0 * * *"},  {283, u"0 0 8 * * 1"},   {284, u"0 0 0 1 * *"},
    {285, u"0 0 0 L * *"},   {286, u"HEMEN"},       {287, u""},
};

constexpr const char16_t *kTarihTipleri[kDateChoiceCount] = {u"BUGUN", u"DUN", u"AY_BASI", u"GECEN_AY"};
constexpr quint16 kDateChoiceCaptions[kDateChoiceCount] = {227, 228, 290, 225};

constexpr int kBudgetPerMinute = 45;
constexpr int kSecondsTable = 20;
constexpr int kSecondsOsf = 45;
constexpr int kSecondsProfile = 90;
constexpr int kSecondsFull = 155;

// Positions are used as indexes without a check, so they must lie in 0 to 11; those not named stay
// false.
std::array<bool, kReadingKindCount> allowedOnly(std::initializer_list<int> positions)
{
    std::array<bool, kReadingKindCount> allowed{};
    for (int p : positions)
        allowed[size_t(p)] = true;
    return allowed;
}

std::array<bool, kReadingKindCount> allowedAll()
{
    std::array<bool, kReadingKindCount> allowed{};
    allowed.fill(true);
    return allowed;
}

} // namespace

QString CronPresetText(int index)
{
    if (index < 0 || index >= kCronPresetCount)
        return {};
    return QString::fromUtf16(kCronPresets[index].text);
}

quint16 cronPresetCaptionId(int index)
{
    return index >= 0 && index < kCronPresetCount ? kCronPresets[index].captionId : 0;
}

int cronPresetForText(const QString &editText)
{
    const QString text = editText.trimmed();
    // The loop ends before the manual entry, whose text is empty; a blank edit matches no other
    // preset and so falls through to manual as well.
    for (int i = 0; i < kCronPresetManual; ++i) {
        if (text.compare(CronPresetText(i), Qt::CaseInsensitive) == 0)
            return i;
    }
    return kCronPresetManual;
}

QString normalizedReadingList(const QString &list)
{
    QString code(kReadingKindCount, u'0');
    for (int i = 0; i < kReadingKindCount && i < list.size(); ++i) {
        if (list.at(i) == u'1')
            code[i] = u'1';
    }
    return code;
}

QString IndexToTarihTipi(int index)
{
    if (index < 0 || index >= kDateChoiceCount)
        index = 0;
    return QString::fromUtf16(kTarihTipleri[index]);
}

int TarihTipiToIndex(const QString &tarihTipi)
{
    for (int i = 0; i < kDateChoiceCount; ++i) {
        // The comparison is exact, so "DUN" gives 1 but "dun" falls through to 0.
        if (tarihTipi == QString::fromUtf16(kTarihTipleri[i]))
            return i;
    }
    return 0;
}

quint16 dateChoiceCaptionId(int index)
{
    return index >= 0 && index < kDateChoiceCount ? kDateChoiceCaptions[index] : 0;
}

IntervalAdvice adviseInterval(const QString &cronEditText, int selectedGroupMeterCount)
{
    IntervalAdvice advice;
    advice.allowed = allowedAll();
    // HEMEN is settled before an interval is computed. The early return also skips the meter count
    // test, which with limit 0 would report a group holding even one meter.
    if (cronEditText.trimmed().compare(QStringLiteral("HEMEN"), Qt::CaseInsensitive) == 0) {
        advice.oneShot = true;
        advice.limit = 0;
        advice.dateBandShown = true;
        advice.ruleText = QStringLiteral(
            "Tek sefer çalıştır — başlatıldığında hemen okuma yapılır, tekrar tetiklenmez.");
        return advice;
    }

    // An interval that fits no branch below, such as 3 or 90, keeps the limit of 8, all positions
    // allowed and an empty rule.
    const int interval = CronIntervalMinutes(cronEditText);
    QString rule;
    quint16 suffixId = 0;
    if (interval == 1) {
        advice.allowed = allowedOnly({0});
        // Integer division: 45 / 20 gives 2 meters here, and 90 / 20 gives 4 in the two-minute
        // branch.
        advice.limit = 45 / kSecondsTable;
        rule = langResFormat(297, {45, advice.limit});
        suffixId = 293;
    } else if (interval == 2) {
        advice.allowed = allowedOnly({0});
        advice.limit = 90 / kSecondsTable;
        rule = langResFormat(298, {90, advice.limit});
        suffixId = 294;
    } else if (interval == 5) {
        advice.allowed = allowedOnly({0, 1});
        advice.limit = 225 / 65;
        rule = langResFormat(299, {225, advice.limit});
        suffixId = 295;
    } else if (interval == 10) {
        advice.allowed = allowedOnly({0, 1, 2});
        // 450 / 155 gives 2, which the test below lifts to 4.
        advice.limit = 450 / kSecondsFull;
        if (advice.limit < 5)
            advice.limit = 4;
        rule = langResFormat(300, {450, advice.limit, kSecondsFull});
        suffixId = 295;
    } else if (interval >= 11 && interval <= 59) {
        advice.allowed = allowedOnly({0, 1, 2});
        advice.limit = 10;
        rule = langResFormat(301, {interval, interval * kBudgetPerMinute, advice.limit, kSecondsFull});
        suffixId = 295;
    } else if (interval == 60) {
        advice.allowed = allowedOnly({0, 1, 2, 8});
        // 2700 / 155 gives 17, so the cap of 16 decides.
        advice.limit = qMin(2700 / kSecondsFull, 16);
        rule = langResFormat(302, {2700, advice.limit});
        suffixId = 296;
    } else if (interval >= 120 && interval <= 359) {
        advice.allowed = allowedOnly({0, 1, 2, 8});
        advice.limit = 16;
        rule = langResFormat(303, {interval / 60, interval * kBudgetPerMinute, advice.limit});
        suffixId = 295;
    } else if (interval >= 360 && interval <= 1439) {
        // The allowed positions are not narrowed here, so all twelve set at the start remain; the
        // weekly and monthly branches do the same.
        advice.limit = 12;
        rule = langResFormat(304, {interval / 60, interval * kBudgetPerMinute, advice.limit});
        suffixId = 295;
    } else if (interval >= 1440 && interval <= 10079) {
        advice.allowed = allowedOnly({0, 1, 2, 8});
        advice.limit = 16;
        rule = langResFormat(305, {kSecondsFull, advice.limit, kSecondsTable, kSecondsOsf, kSecondsProfile,
                                   advice.limit * kSecondsFull / 60});
        advice.dateBandShown = true;
    } else if (interval >= 10080 && interval <= 43199) {
        advice.limit = 10;
        rule = langResFormat(306, {advice.limit});
        advice.dateBandShown = true;
    } else if (interval >= 43200) {
        // 1800 / 560 gives 3, so the lower bound of 2 does not come into play with these numbers.
        advice.limit = qMax(1800 / 560, 2);
        rule = langResFormat(307, {advice.limit, 180, 360});
        advice.dateBandShown = true;
        advice.defaultDateIndex = 2;
    }

    // A count of -1 never exceeds a limit. At a two-minute interval 5 meters add this text, while
    // 4 do not.
    if (selectedGroupMeterCount > advice.limit)
        rule += langResFormat(308, {selectedGroupMeterCount, advice.limit});
    const QString suffix = suffixId ? GetLangResText(suffixId) : QString();
    advice.ruleText = rule.isEmpty() ? langResFormat(90, {advice.limit, suffix}) : rule + suffix;
    return advice;
}

QString restrictReadingList(const QString &list, const IntervalAdvice &advice)
{
    // Normalising first guarantees twelve characters, so the indexed writes stay in range. With a
    // five-minute advice "111" becomes "111000000000" and then "110000000000".
    QString code = normalizedReadingList(list);
    for (int i = 0; i < kReadingKindCount; ++i) {
        if (!advice.allowed[size_t(i)])
            code[i] = u'0';
    }
    return code;
}
