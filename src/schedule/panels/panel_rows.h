#pragma once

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

// The groups grid: "#", "Bağlantı", "Sayaçlar", "Ne Okunacak", "Zamanlama",
// "Son Okuma", "Durum" (in the interface language). Descriptions and last runs are read on `db` when
// given; a failing read leaves its text empty.
QStringList groupPanelHeaders();
std::vector<PanelRow> groupPanelRows(const TOtoOkumaManager &manager, Database *db, int dil);

// The scenarios grid: "#", "Ad", "Sayaçlar", "Ne Okunacak", "Kural Özet",
// "Zamanlama", "Son Çalışma", "Durum" (in the interface language).
QStringList scenarioPanelHeaders();
std::vector<PanelRow> scenarioPanelRows(const TSenaryoManager &manager, int dil);

// Which of the popup menu's "Başlat", "Durdur" and "Şimdi çalıştır" are
// enabled for the focused row's group or scenario (none: all disabled).
std::array<bool, 3> groupMenuState(const TOkumaGrup *grup);
std::array<bool, 3> scenarioMenuState(const TSenaryo *senaryo);
