#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class Database;
class TOkumaGrup;
class TOtoOkumaManager;
class TSenaryo;
class TSenaryoManager;

// One row of a main-window panel: its "#" id, whether its dot is lit, and
// the texts of the columns after the dot.
struct PanelRow
{
    int id = -1;
    bool dot = false;
    QStringList cells;
};

// What the groups grid shows of the database: the description of each of
// their meters and the last run of each of their jobs, by id.
struct GroupPanelLookups
{
    QHash<int, QString> meterCodes;
    QHash<int, QString> lastRuns;
};

// The meters and jobs of a manager's groups, whose texts the grid looks up.
struct GroupPanelKeys
{
    QSet<int> meterIds;
    QSet<int> jobIds;
};
GroupPanelKeys groupPanelKeys(const TOtoOkumaManager &manager);

// Reads the texts of the keys; a failing read leaves its text out. Runs on
// any thread, over a connection of that thread.
GroupPanelLookups readGroupPanelLookups(Database &db, const GroupPanelKeys &keys);

// The groups grid: "#", "Bağlantı", "Sayaçlar", "Ne Okunacak", "Zamanlama",
// "Son Okuma", "Durum" (in the interface language). Descriptions and last
// runs come from the lookups: a text they do not hold is empty.
QStringList groupPanelHeaders();
std::vector<PanelRow> groupPanelRows(const TOtoOkumaManager &manager, const GroupPanelLookups &lookups, int dil);

// The scenarios grid: "#", "Ad", "Sayaçlar", "Ne Okunacak", "Kural Özet",
// "Zamanlama", "Son Çalışma", "Durum" (in the interface language).
QStringList scenarioPanelHeaders();
std::vector<PanelRow> scenarioPanelRows(const TSenaryoManager &manager, int dil);

// Which of the popup menu's "Başlat", "Durdur" and "Şimdi çalıştır" are
// enabled for the focused row's group or scenario (none: all disabled).
std::array<bool, 3> groupMenuState(const TOkumaGrup *grup);
std::array<bool, 3> scenarioMenuState(const TSenaryo *senaryo);
