/*
 * Turns a scenario's settings, dates and meters into file names, folder paths, message texts and
 * recipient lists. The two Expand routines put a template through replaceAll once per placeholder;
 * a value is fetched only on a match, so a template without "{SERI_NO}" costs no serial query.
 * File names and folders get their values through SafeFileName, while message texts take names and
 * recipients unchanged. Contact strings pass through SplitContacts into a RecipientMap that groups
 * meters under each recipient. The lookups run on PostActionConnection(), so they belong on a
 * thread that has that connection.
 */
#include "delivery/postactions/post_action_templates.h"

#include "db/database.h"
#include "delivery/postactions/post_action_log.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

#include <functional>

namespace {

const QString kToplu = QStringLiteral("Toplu");

QDateTime now()
{
    return QDateTime::currentDateTime();
}

// The zone is passed in instead of assuming local time, so both ends of a range stay on the clock
// of the `now` given to PeriodRange.
QDateTime dayStart(QDate date, const QTimeZone &zone)
{
    return QDateTime(date, QTime(0, 0), zone);
}

QDateTime dayEnd(QDate date, const QTimeZone &zone)
{
    return QDateTime(date, QTime(23, 59, 59, 999), zone);
}

// A stored date-time of 0 is the day the date count starts from.
QDate storedDate(const QDateTime &value)
{
    return value.isValid() ? value.date() : QDate(1899, 12, 30);
}

// PeriodName and PeriodRange both read the code through here, so the period's name and its dates
// follow the same spelling rules.
QString periodCode(const TSenaryoAksiyon &action)
{
    return action.BulkDonemTipi.toLower();
}

// Replaces every occurrence of placeholder, any case; the value is made only
// when the placeholder is there.
void replaceAll(QString &text, const QString &placeholder, const std::function<QString()> &value)
{
    if (text.contains(placeholder, Qt::CaseInsensitive))
        text.replace(placeholder, value(), Qt::CaseInsensitive);
}

QString stamp(const QDateTime &when, const QString &pattern)
{
    return when.toString(pattern);
}

const QString kSeconds = QStringLiteral("yyyyMMdd_HHmmss");
const QString kMinutes = QStringLiteral("yyyyMMdd_HHmm");
const QString kDay = QStringLiteral("yyyyMMdd");

} // namespace

QString SafeFileName(const QString &text)
{
    // Neither name holds a character that the loop below replaces, yet both stand for folders, so
    // they are handled first.
    if (text == u"." || text == u"..")
        return QString(text.size(), u'_');
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u < 32 || u == u'"' || u == u'*' || u == u'/' || u == u':' || u == u'<' || u == u'>' || u == u'?'
            || u == u'\\' || u == u'|')
            c = u'_';
    }
    return result;
}

QString PeriodName(const TSenaryoAksiyon &action)
{
    const QString code = periodCode(action);
    if (code == u"this_month")
        return QStringLiteral("BuAy");
    if (code == u"last_month")
        return QStringLiteral("GecenAy");
    if (code == u"month_2")
        return QStringLiteral("IkiAy");
    if (code == u"month_6")
        return QStringLiteral("AltiAy");
    if (code == u"month_12")
        return QStringLiteral("OnIkiAy");
    if (code == u"custom")
        return QStringLiteral("TarihAraligi");
    // An empty or unknown code ends here, matching the last branch of PeriodRange. A new code has
    // to be added to both, or the name and the dates disagree.
    return QStringLiteral("Bugun");
}

void PeriodRange(const TSenaryoAksiyon &action, QDateTime &dateFrom, QDateTime &dateTo, const QDateTime &now)
{
    const QTimeZone zone = now.timeZone();
    const QDate today = now.date();
    // Months are counted from the first day because addMonths shortens a day that the target month
    // lacks; the first exists in every month.
    const QDate monthStart(today.year(), today.month(), 1);
    const QString code = periodCode(action);
    // The end of today stands for the running periods and the fallback; last_month and custom
    // overwrite it below.
    dateTo = dayEnd(today, zone);
    if (code == u"this_month") {
        dateFrom = dayStart(monthStart, zone);
    } else if (code == u"last_month") {
        dateFrom = dayStart(monthStart.addMonths(-1), zone);
        // The day before the first is the last day of the previous month, whatever its length: in
        // March 2024 this gives 29 February.
        dateTo = dayEnd(monthStart.addDays(-1), zone);
    } else if (code == u"month_2" || code == u"month_6" || code == u"month_12") {
        const int back = code == u"month_2" ? 2 : code == u"month_6" ? 6 : 12;
        // The running month comes on top of the count: on 15 March 2024, month_2 covers 1 January
        // 00:00 to 15 March 23:59:59.999.
        dateFrom = dayStart(monthStart.addMonths(-back), zone);
    } else if (code == u"custom") {
        const QDate from = storedDate(action.BulkDateFrom);
        QDate to = storedDate(action.BulkDateTo);
        // A reversed range shrinks to its first day. This also covers an end date that is not set:
        // storedDate makes it 30 December 1899, which lies before a start of 10 May 2024, so the
        // range becomes 10 May alone.
        if (to < from)
            to = from;
        dateFrom = dayStart(from, zone);
        dateTo = dayEnd(to, zone);
    } else {
        dateFrom = dayStart(today, zone);
    }
}

QString SerialNoText(const PostActionIdList *meterIds, int scenarioId)
{
    if (meterIds) {
        // Null and empty differ here: a null pointer asks for the scenario's own meters, while an
        // empty list gives "Toplu" without a query.
        if (meterIds->size() != 1)
            return kToplu;
        Statement q = PostActionConnection().prepare("SELECT SerialNumber FROM Meter WHERE Id = :mid");
        q.bind(":mid", meterIds->first());
        return q.step() ? SafeFileName(q.text(0)) : kToplu;
    }
    if (scenarioId <= 0)
        return kToplu;
    // The aggregates return a row even when the scenario has no meters, so the count decides, not
    // the presence of a row. MIN merely picks a serial out of the group and is used when exactly
    // one meter is found; DISTINCT keeps a meter linked twice from counting as two.
    Statement q = PostActionConnection().prepare(
        "SELECT MIN(m.SerialNumber) AS SerialNumber, COUNT(DISTINCT m.Id) AS MeterCount "
        "FROM SenaryoSayac ss INNER JOIN Meter m ON m.Id = ss.MeterId WHERE ss.SenaryoId = :sid");
    q.bind(":sid", scenarioId);
    if (q.step() && q.int64(1) == 1)
        return SafeFileName(q.text(0));
    return kToplu;
}

int ScenarioMeterCount(int scenarioId, const PostActionIdList *meterIds)
{
    if (meterIds)
        return int(meterIds->size());
    if (scenarioId <= 0)
        return 0;
    Statement q = PostActionConnection().prepare("SELECT COUNT(*) FROM SenaryoSayac WHERE SenaryoId = :sid");
    q.bind(":sid", scenarioId);
    return q.step() ? q.integer(0) : 0;
}

QString ExpandFileTemplate(const QString &templ, const QString &scenarioName, const TSenaryoAksiyon &action,
                           const QDateTime &dateFrom, const QDateTime &dateTo, int scenarioId,
                           const PostActionIdList *meterIds, const QString &recipient)
{
    QString t = templ;
    replaceAll(t, QStringLiteral("{SENARYO}"), [&] { return SafeFileName(scenarioName); });
    replaceAll(t, QStringLiteral("{DONEM}"), [&] { return PeriodName(action); });
    replaceAll(t, QStringLiteral("{TS}"), [] { return stamp(now(), kSeconds); });
    // The closing brace is part of the search text, so this pass leaves "{yyyyMMdd_HHmmss}" whole
    // for the next one.
    replaceAll(t, QStringLiteral("{yyyyMMdd_HHmm}"), [] { return stamp(now(), kMinutes); });
    replaceAll(t, QStringLiteral("{yyyyMMdd_HHmmss}"), [] { return stamp(now(), kSeconds); });
    replaceAll(t, QStringLiteral("{DATEFROM}"), [&] { return stamp(dateFrom, kDay); });
    replaceAll(t, QStringLiteral("{DATETO}"), [&] { return stamp(dateTo, kDay); });
    replaceAll(t, QStringLiteral("{SERI_NO}"), [&] { return SerialNoText(meterIds, scenarioId); });
    replaceAll(t, QStringLiteral("{TARIH}"), [] { return stamp(now(), kMinutes); });
    replaceAll(t, QStringLiteral("{RUN_AT}"), [] { return stamp(now(), kSeconds); });
    replaceAll(t, QStringLiteral("{SAYAC_SAYISI}"),
               [&] { return QString::number(ScenarioMeterCount(scenarioId, meterIds)); });
    replaceAll(t, QStringLiteral("{SENARYO_ID}"), [&] { return QString::number(scenarioId); });
    replaceAll(t, QStringLiteral("{ALICI}"), [&] { return SafeFileName(recipient); });
    replaceAll(t, QStringLiteral("{RUN_ID}"), [] { return SafeFileName(PostActionRunId()); });
    return t;
}

QString BulkBaseName(const TSenaryoAksiyon &action, const QString &scenarioName, const QDateTime &dateFrom,
                     const QDateTime &dateTo, const PostActionIdList *meterIds, int scenarioId,
                     const QString &recipient)
{
    QString templ = action.BulkDosyaAdSablon.trimmed();
    if (templ.isEmpty())
        templ = QStringLiteral("Toplu_{SENARYO}_{DONEM}_{TS}");
    // The whole name is cleaned again because expansion leaves the template's own characters
    // alone: "a/b_{DONEM}" for this_month expands to "a/b_BuAy" and ends as "a_b_BuAy".
    return SafeFileName(
        ExpandFileTemplate(templ, scenarioName, action, dateFrom, dateTo, scenarioId, meterIds, recipient));
}

QString ExpandTextTemplate(const QString &templ, const QString &scenarioName, int scenarioId,
                           const QDateTime &runAt, const QString &recipient, int meterCount,
                           const PostActionIdList *meterIds, const QString &periodText,
                           const QDateTime &dateFrom, const QDateTime &dateTo)
{
    QString t = templ;
    replaceAll(t, QStringLiteral("{SENARYO}"), [&] { return scenarioName; });
    replaceAll(t, QStringLiteral("{SENARYO_ID}"), [&] { return QString::number(scenarioId); });
    replaceAll(t, QStringLiteral("{TARIH}"), [] { return stamp(now(), QStringLiteral("dd.MM.yyyy HH:mm")); });
    replaceAll(t, QStringLiteral("{RUN_AT}"), [&] { return stamp(runAt, QStringLiteral("dd.MM.yyyy HH:mm:ss")); });
    replaceAll(t, QStringLiteral("{ALICI}"), [&] { return recipient; });
    replaceAll(t, QStringLiteral("{SAYAC_SAYISI}"), [&] { return QString::number(meterCount); });
    // Scenario id 0 rules out the scenario lookup: without a list the text says "Toplu", and a
    // serial appears only for a list of exactly one meter.
    replaceAll(t, QStringLiteral("{SERI_NO}"), [&] { return SerialNoText(meterIds, 0); });
    replaceAll(t, QStringLiteral("{RUN_ID}"), [] { return PostActionRunId(); });
    // A given period text has to go in before the year-and-month pass further down; that pass then
    // finds no "{DONEM}" left and acts only when periodText is empty.
    if (!periodText.isEmpty())
        replaceAll(t, QStringLiteral("{DONEM}"), [&] { return periodText; });
    QDateTime from = dateFrom.isValid() ? dateFrom : runAt;
    if (!from.isValid())
        from = now();
    const QDateTime to = dateTo.isValid() ? dateTo : now();
    replaceAll(t, QStringLiteral("{DATEFROM}"), [&] { return stamp(from, kDay); });
    replaceAll(t, QStringLiteral("{DATETO}"), [&] { return stamp(to, kDay); });
    // Fallback for an empty periodText: a start of 1 March 2024 gives "202403".
    replaceAll(t, QStringLiteral("{DONEM}"), [&] { return stamp(from, QStringLiteral("yyyyMM")); });
    replaceAll(t, QStringLiteral("{TS}"), [] { return stamp(now(), kSeconds); });
    replaceAll(t, QStringLiteral("{yyyyMMdd_HHmm}"), [] { return stamp(now(), kMinutes); });
    replaceAll(t, QStringLiteral("{yyyyMMdd_HHmmss}"), [] { return stamp(now(), kSeconds); });
    return t;
}

QString resolvePostActionFolder(const QString &expandedFolder, const QString &defaultFolder, const QString &logTag)
{
    QString folder = expandedFolder.trimmed();
    folder.replace(u'\\', u'/');
    if (folder.isEmpty())
        return defaultFolder;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // This test comes before the absolute-path test because, on a system without drive letters,
    // "D:/x" counts as relative and would become a folder named "D:" under the default one.
    if (drive.match(folder).hasMatch()) {
        LogWebPost(logTag, QStringLiteral("folder=%1 windows_drive => default_folder=%2").arg(folder, defaultFolder));
        return defaultFolder;
    }
    if (QDir::isAbsolutePath(folder))
        return QDir::cleanPath(folder);
    const QString base = QDir::cleanPath(defaultFolder);
    // cleanPath resolves ".." in the text before the comparison below; without it "a/../../b"
    // would still begin with the base.
    const QString resolved = QDir::cleanPath(base + u'/' + folder);
    // The slash after base matters: with base "/data/out", the folder "../out2" resolves to
    // "/data/out2", which begins with "/data/out" but lies beside it. Equality is allowed
    // separately, so "." gives the base itself.
    if (resolved != base && !resolved.startsWith(base + u'/')) {
        LogWebPost(logTag, QStringLiteral("folder=%1 outside_default => default_folder=%2").arg(folder, defaultFolder));
        return defaultFolder;
    }
    return resolved;
}

QString postActionFilePath(const QString &folder, const QString &fileName)
{
    return folder + u'/' + SafeFileName(fileName);
}

QString NormalizeEmailAddress(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        // Only A-Z move, by the fixed distance of 32 to their small letters; toLower would also
        // change letters such as "İ".
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    qsizetype first = 0;
    qsizetype last = lowered.size();
    // The first bound stops the scan on text made up of blanks, which ends as an empty string that
    // SplitContacts drops.
    while (first < last && lowered.at(first).unicode() <= 32)
        ++first;
    while (last > first && lowered.at(last - 1).unicode() <= 32)
        --last;
    return lowered.mid(first, last - first);
}

QString DigitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

void SplitContacts(const QString &text, bool isEmail, QStringList &list)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &part : text.split(separators)) {
        // Cleaning comes before the empty check, so "12; -,3 4" read as numbers gives "12" and
        // "34"; the middle part has no digits and vanishes. Duplicates are kept in the list.
        const QString value = isEmail ? NormalizeEmailAddress(part) : DigitsOnly(part);
        if (!value.isEmpty())
            list.append(value);
    }
}

void AddUniqueId(PostActionIdList &list, int id)
{
    // Both rules of PostActionIdList are enforced here, so ids should be added through this
    // routine and not appended directly.
    if (id > 0 && !list.contains(id))
        list.append(id);
}

void AddUniqueIds(PostActionIdList &list, const PostActionIdList &other)
{
    for (const int id : other)
        AddUniqueId(list, id);
}

void LoadScenarioMeterIds(int scenarioId, PostActionIdList &list)
{
    list.clear();
    Statement q = PostActionConnection().prepare("SELECT MeterId FROM SenaryoSayac WHERE SenaryoId = :sid");
    q.bind(":sid", scenarioId);
    while (q.step())
        AddUniqueId(list, q.integer(0));
}

QString JoinIds(const PostActionIdList &list)
{
    QStringList parts;
    for (const int id : list)
        parts.append(QString::number(id));
    return parts.join(u',');
}

void LoadScenarioContacts(int scenarioId, ContactColumn column, bool isEmail, RecipientMap &map)
{
    if (!PostActionConnected())
        return;
    const char *sql = column == ContactColumn::Eposta
                          ? "SELECT ss.MeterId, m.Eposta AS Contact FROM SenaryoSayac ss "
                            "INNER JOIN Meter m ON m.Id = ss.MeterId WHERE ss.SenaryoId = :sid"
                          : "SELECT ss.MeterId, m.CepTel AS Contact FROM SenaryoSayac ss "
                            "INNER JOIN Meter m ON m.Id = ss.MeterId WHERE ss.SenaryoId = :sid";
    Statement q = PostActionConnection().prepare(sql);
    q.bind(":sid", scenarioId);
    while (q.step()) {
        QStringList parts;
        SplitContacts(q.text(1), isEmail, parts);
        // The map is added to, not cleared, so recipients already in it gain meters. If meters 3
        // and 7 share a contact, its entry becomes 3,7; a contact written twice for one meter
        // still lists that meter once.
        for (const QString &part : parts)
            AddUniqueId(map[part], q.integer(0));
    }
}
