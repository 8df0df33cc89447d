#pragma once

#include <QString>

#include <vector>

class TSenaryo;
class TOkumaGrup;
struct TOkumaKural;
struct TSenaryoSayac;

// The texts of the main window's group and scenario panels. Languages: 0
// Turkish, 1 English, 2 German (any other value Turkish).

// A readable form of a stored schedule (seconds first): every minute, every
// full hour, hourly at a minute, daily, monthly on a day, weekly; any other
// text as it stands.
QString CronExprText(const QString &cronExpr, int dil);
// The names of the reading kinds set in a reading list, ", " between them;
// "(yok)" and its translations when none is set.
QString OkumaListesiNames(const QString &okumaListesi, int dil);
// The name of one reading-list position; its number outside 0 to 11.
QString okumaKindName(int position, int dil);

// "Aktif", "Bekliyor", "Pasif" or "Hazır (Tek Sefer)" of a group row.
QString groupStatusText(const TOkumaGrup &grup);
// The same of a scenario row, "Çalışıyor" while it runs.
QString scenarioStatusText(const TSenaryo &senaryo);
// "RS485", "Optik" or "TCP/IP" of a group.
QString groupKindText(const TOkumaGrup &grup);
// "serial – description, ..." of a scenario's meters.
QString scenarioMetersText(const std::vector<TSenaryoSayac> &sayaclar);
// "label:XGHVE  label:-" of a scenario's rules.
QString scenarioRulesText(const std::vector<TOkumaKural> &kurallar, int dil);
