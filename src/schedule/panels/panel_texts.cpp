/*
 * Builds the texts of the panel cells from stored codes: schedules, reading lists, states,
 * connection types and output rules. Translated texts come from constant tables with one entry per
 * language, picked through `Three::in`. Functions with a `dil` parameter use those tables, while
 * the status and connection texts are the same in every language. Input that fits no known form is
 * passed through or gets a placeholder, so a cell still shows something. Nothing here changes a
 * group or a scenario.
 */
#include "schedule/panels/panel_texts.h"

#include "schedule/groups/okuma_grup.h"
#include "schedule/scenarios/senaryo.h"
#include "util/delphi_format.h"

#include <QStringList>

#include <optional>

namespace {

// Folds an unknown language to 0, so `Three::in` always finds a text.
int column(int dil)
{
    return dil == 1 || dil == 2 ? dil : 0;
}

// One text in three languages. The tables below fill it by position, so Turkish, English, German
// is the order each entry must keep.
struct Three
{
    const char16_t *tr;
    const char16_t *en;
    const char16_t *de;
    QString in(int dil) const
    {
        const int c = column(dil);
        return QString::fromUtf16(c == 1 ? en : c == 2 ? de : tr);
    }
};

constexpr Three kEveryMinute{u"Her dakika", u"Every minute", u"Jede Minute"};
constexpr Three kEveryHour{u"Her saat başı", u"Every hour", u"Jede Stunde"};
// `%2.2d` pads to two digits: minute 5 reads ":05". The arguments follow the order of the
// placeholders, which is therefore the same in all three languages.
constexpr Three kHourlyAt{u"Her saat :%2.2d", u"Every hour at :%2.2d", u"Jede Stunde um :%2.2d"};
constexpr Three kDaily{u"Her gün %2.2d:%2.2d", u"Every day %2.2d:%2.2d", u"Täglich %2.2d:%2.2d"};
constexpr Three kMonthly{u"Her ayın %d'i %2.2d:%2.2d", u"Monthly on day %d at %2.2d:%2.2d",
                         u"Monatlich am %d. um %2.2d:%2.2d"};
constexpr Three kWeekly{u"Her %s %2.2d:%2.2d", u"Every %s at %2.2d:%2.2d", u"Jeden %s um %2.2d:%2.2d"};

// Monday comes first, so weekday 1 to 7 of a schedule is index 0 to 6 here.
constexpr Three kDays[7] = {
    {u"Pazartesi", u"Monday", u"Montag"},   {u"Salı", u"Tuesday", u"Dienstag"},
    {u"Çarşamba", u"Wednesday", u"Mittwoch"}, {u"Perşembe", u"Thursday", u"Donnerstag"},
    {u"Cuma", u"Friday", u"Freitag"},       {u"Cumartesi", u"Saturday", u"Samstag"},
    {u"Pazar", u"Sunday", u"Sonntag"},
};

// The index is the position in a reading list; moving an entry would put a wrong name on stored
// lists.
constexpr Three kKinds[12] = {
    {u"T1 Tablo", u"T1 Table", u"T1 Tabelle"},
    {u"OSF Enerji", u"OSF Energy", u"OSF Energie"},
    {u"P.01 Yük Profili", u"P.01 Load Profile", u"P.01 Lastprofil"},
    {u"P.02 Şebeke Prof.", u"P.02 Grid Profile", u"P.02 Netzprofil"},
    {u"P.200 Şebeke Kay.", u"P.200 Grid Events", u"P.200 Netzereignisse"},
    {u"P.210 Müdahale", u"P.210 Tamper Events", u"P.210 Eingriffe"},
    {u"P.211 Gerilim", u"P.211 Voltage Events", u"P.211 Spannungseign."},
    {u"Bağlantı-Servis", u"Connect-Service", u"Verbindung-Service"},
    {u"T3 Tablo", u"T3 Table", u"T3 Tabelle"},
    {u"Komut SET", u"Cmd SET", u"Befehl SET"},
    {u"Kontak", u"Contactor", u"Schütz"},
    {u"Komut Oku", u"Cmd Read", u"Befehl Lesen"},
};
constexpr Three kNoKind{u"(yok)", u"(none)", u"(keine)"};

std::optional<int> whole(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool isHemen(const QString &cronExpr)
{
    return cronExpr.compare(QStringLiteral("HEMEN"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Tries the simplest forms first and returns the stored text when none fits. "0 30 8 * * 1" has
// minute 30, hour 8 and weekday 1, which gives "Every Monday at 08:30" in English.
QString CronExprText(const QString &cronExpr, int dil)
{
    if (cronExpr.trimmed().isEmpty())
        return cronExpr;
    const QStringList p = cronExpr.split(u' ');
    // Also the way out for "HEMEN", which is a single piece.
    if (p.size() < 6)
        return cronExpr;
    const QString star = QStringLiteral("*");
    // The seconds in `p[0]` are not looked at, so they never show in the text.
    const QString &m = p[1], &h = p[2], &d = p[3], &mo = p[4], &w = p[5];
    if (m == star && h == star && d == star && mo == star && w == star)
        return kEveryMinute.in(dil);
    const std::optional<int> minute = whole(m);
    // "0 15 * * * *" becomes "Every hour at :15"; a minute written exactly "0" gets the full-hour
    // text instead.
    if (h == star && d == star && mo == star && w == star && minute) {
        if (m == QStringLiteral("0"))
            return kEveryHour.in(dil);
        return delphiFormat(kHourlyAt.in(dil), {*minute});
    }
    const std::optional<int> hour = whole(h);
    if (minute && hour) {
        const std::optional<int> weekday = whole(w);
        // The range check guards the index into `kDays`. A weekday outside 1 to 7 fits none of the
        // later forms either, as they need a star there, so the stored text is returned.
        if (d == star && mo == star && weekday && *weekday >= 1 && *weekday <= 7)
            return delphiFormat(kWeekly.in(dil), {kDays[*weekday - 1].in(dil), *hour, *minute});
        // "0 0 0 L * *" ends up unchanged: "L" is neither a number nor a star.
        const std::optional<int> day = whole(d);
        if (mo == star && w == star && day)
            return delphiFormat(kMonthly.in(dil), {*day, *hour, *minute});
        if (d == star && mo == star && w == star)
            return delphiFormat(kDaily.in(dil), {*hour, *minute});
    }
    return cronExpr;
}

QString okumaKindName(int position, int dil)
{
    return position >= 0 && position < 12 ? kKinds[position].in(dil) : QString::number(position);
}

// Each '1' adds the name at its position. A shorter list is read to its end, and characters past
// the twelfth are ignored.
QString OkumaListesiNames(const QString &okumaListesi, int dil)
{
    QStringList names;
    for (int i = 0; i < 12 && i < okumaListesi.size(); ++i) {
        if (okumaListesi.at(i) == u'1')
            names << kKinds[i].in(dil);
    }
    return names.isEmpty() ? kNoKind.in(dil) : names.join(QStringLiteral(", "));
}

// The order of the tests sets the priority: a disabled group reads "Pasif" even while active, and
// the one-time text appears only when the group is enabled and idle.
QString groupStatusText(const TOkumaGrup &grup)
{
    if (!grup.Enabled)
        return QStringLiteral("Pasif");
    if (grup.AktifMi())
        return QStringLiteral("Aktif");
    if (isHemen(grup.CronExpr))
        return QStringLiteral("Hazır (Tek Sefer)");
    return QStringLiteral("Bekliyor");
}

QString scenarioStatusText(const TSenaryo &senaryo)
{
    if (!senaryo.Enabled())
        return QStringLiteral("Pasif");
    if (senaryo.IsRunning())
        return QStringLiteral("Çalışıyor");
    if (isHemen(senaryo.CronExpr()))
        return QStringLiteral("Hazır (Tek Sefer)");
    return QStringLiteral("Bekliyor");
}

// The switch names each known type without a default, so a compiler warning can point to a type
// added later; the "?" catches a value outside them.
QString groupKindText(const TOkumaGrup &grup)
{
    switch (grup.BaglantiTip()) {
    case TBaglantiTipi::btRS485:
        return QStringLiteral("RS485");
    case TBaglantiTipi::btOptic:
        return QStringLiteral("Optik");
    case TBaglantiTipi::btTCPIP:
        return QStringLiteral("TCP/IP");
    }
    return QStringLiteral("?");
}

QString scenarioMetersText(const std::vector<TSenaryoSayac> &sayaclar)
{
    QStringList parts;
    for (const TSenaryoSayac &sayac : sayaclar)
        parts << (sayac.MeterCode.isEmpty() ? sayac.Seri : sayac.Seri + QStringLiteral(" – ") + sayac.MeterCode);
    return parts.join(QStringLiteral(", "));
}

// Each set output adds its letter, always in the order X, G, H, V, E. A rule for position 0 that
// saves to Excel and to the database reads "T1 Table:XV" in English.
QString scenarioRulesText(const std::vector<TOkumaKural> &kurallar, int dil)
{
    QStringList parts;
    for (const TOkumaKural &kural : kurallar) {
        QString letters;
        if (kural.ExceleKaydet)
            letters += u'X';
        if (kural.ExcelGoster)
            letters += u'G';
        if (kural.HamVeriKaydet)
            letters += u'H';
        if (kural.VTKaydet)
            letters += u'V';
        if (kural.EkrandaGoster)
            letters += u'E';
        // The dash keeps a rule without outputs visible.
        parts << okumaKindName(kural.OkumaIdx, dil) + u':' + (letters.isEmpty() ? QStringLiteral("-") : letters);
    }
    return parts.join(QStringLiteral("  "));
}
