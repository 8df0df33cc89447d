#pragma once

#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// How the post-action steps name their files and folders, word their
// messages and choose their recipients. Database work goes through this
// thread's PostActionConnection(); the routines keep no state.

// Meter ids: each above 0 and present once, in the order added.
using PostActionIdList = QList<int>;
// A recipient (address or number) and the meters its message covers; ordered
// by the recipient text.
using RecipientMap = QMap<QString, PostActionIdList>;

// Control characters and " * / : < > ? \ | become "_" (the length stays), and
// a name that is exactly "." or ".." becomes "_" or "__": the result is always
// one plain file name.
QString SafeFileName(const QString &text);

// The bulk period: code (`BulkDonemTipi`, any case) "today", "this_month",
// "last_month", "month_2", "month_6", "month_12", "custom"; anything else is "today".
QString PeriodName(const TSenaryoAksiyon &action);
// The period's range on now's clock; a day ends at 23:59:59.999.
void PeriodRange(const TSenaryoAksiyon &action, QDateTime &dateFrom, QDateTime &dateTo,
                 const QDateTime &now = QDateTime::currentDateTime());

// "{SERI_NO}": the serial of the one meter (of the list, or of the scenario
// when no list is given) made safe, else "Toplu".
QString SerialNoText(const PostActionIdList *meterIds, int scenarioId);
// The list's count; else the scenario's meters (0 for an id of 0 or less).
int ScenarioMeterCount(int scenarioId, const PostActionIdList *meterIds);

// Folder and file-name templates: "{SENARYO}", "{DONEM}", "{TS}",
// "{yyyyMMdd_HHmm}", "{yyyyMMdd_HHmmss}", "{DATEFROM}", "{DATETO}",
// "{SERI_NO}", "{TARIH}", "{RUN_AT}", "{SAYAC_SAYISI}", "{SENARYO_ID}",
// "{ALICI}", "{RUN_ID}", any case; the inserted values are made safe, the
// template's own characters are not.
QString ExpandFileTemplate(const QString &templ, const QString &scenarioName, const TSenaryoAksiyon &action,
                           const QDateTime &dateFrom, const QDateTime &dateTo, int scenarioId,
                           const PostActionIdList *meterIds, const QString &recipient);
// `BulkDosyaAdSablon` (or "Toplu_{SENARYO}_{DONEM}_{TS}") expanded and made safe.
QString BulkBaseName(const TSenaryoAksiyon &action, const QString &scenarioName, const QDateTime &dateFrom,
                     const QDateTime &dateTo, const PostActionIdList *meterIds, int scenarioId,
                     const QString &recipient);
// E-mail subjects and SMS texts; values are inserted as they are. An invalid
// dateFrom becomes runAt, then now; an invalid dateTo becomes now.
QString ExpandTextTemplate(const QString &templ, const QString &scenarioName, int scenarioId,
                           const QDateTime &runAt, const QString &recipient, int meterCount,
                           const PostActionIdList *meterIds, const QString &periodText,
                           const QDateTime &dateFrom, const QDateTime &dateTo);

// A folder template after expansion, made a folder of this machine: "\"
// becomes "/"; blank gives defaultFolder; a Windows drive ("D:...") gives
// defaultFolder with a log line under logTag; a relative folder lies under
// defaultFolder, and one whose ".." would leave it gives defaultFolder with a
// log line.
QString resolvePostActionFolder(const QString &expandedFolder, const QString &defaultFolder, const QString &logTag);
// folder + "/" + the file name made safe: always a file directly in folder.
QString postActionFilePath(const QString &folder, const QString &fileName);

// Letters A-Z lowered, blanks and control characters cut at both ends.
QString NormalizeEmailAddress(const QString &text);
// Only the digits 0-9.
QString DigitsOnly(const QString &text);
// Splits at "," and ";", normalises each part and appends the non-empty ones.
void SplitContacts(const QString &text, bool isEmail, QStringList &list);

void AddUniqueId(PostActionIdList &list, int id);
void AddUniqueIds(PostActionIdList &list, const PostActionIdList &other);
// The scenario's meter ids, replacing the list's content.
void LoadScenarioMeterIds(int scenarioId, PostActionIdList &list);
// "3,7,12".
QString JoinIds(const PostActionIdList &list);

// The contacts stored with the scenario's meters (`Eposta` or `CepTel`), each
// with the meters it belongs to. Nothing without a post-action connection.
enum class ContactColumn { Eposta, CepTel };
void LoadScenarioContacts(int scenarioId, ContactColumn column, bool isEmail, RecipientMap &map);
