#pragma once

#include "comm/klasik_jobs.h"
#include "platform/registry_settings.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KlasikEngine;

// The logic of the manual reading bar ("Okuma" and "Kontaklar" tabs): the
// reading list, the date presets, the meter commands and their refusals. It
// turns an action into command lines, queues the classic jobs and starts the
// classic engine. Window thread; no widget (the bar is a thin view of it).
class ManualReadingPresenter final : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        KlasikEngine *engine = nullptr;
        std::function<bool()> senaryoAktif;                  // `SenaryoAktifMi`
        std::function<bool()> otoGrupAktif;                  // `OtoGrupAktifMi`
        std::function<std::optional<KlasikMeterRow>()> selectedMeter; // the meter list's current row
        std::function<void(const QString &)> log;            // `AddOtoLog`
        std::function<void()> ensureDataFolder;              // "\Vemra-Lok\VLOKData"
        std::function<QDateTime()> now;                      // empty: the system clock
        std::function<QString()> storedSpeed;                // the registry value `Hiz`
        std::function<QStringList()> comPorts;               // this computer's serial ports
    };

    // Which manual controls are usable (`actoolbaron`, `actoolbaroff`).
    struct ControlsState
    {
        bool editors = true; // every editor and command but the two below
        bool oku = true;     // `acOku` and its button
        bool oliste = true;  // the reading list, and whether it can be selected
    };

    // The items of the date preset and of the setting chooser, as designed.
    static const QStringList &tarihPresets();
    static const QStringList &asimItems();
    static const QStringList &cikisItems();
    static const QStringList &baudItems();
    static constexpr int kDefaultAsimDeger = 550;

    explicit ManualReadingPresenter(Services services, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ManualReadingPresenter)

    // The reading list (`cxbredtOliste`): nine "0"/"1" characters.
    void setOkumaListesi(const QString &value);
    QString okumaListesi() const { return m_okumaListesi; }
    bool tarihBarVisible() const { return m_tarihVisible; }
    bool okuEnabled() const { return m_okuEnabled; }
    static bool tarihBarVisibleFor(const QString &value);
    // The warning box of an empty list in the interface language.
    static QString emptyListText(int dil);
    static QString emptyListTitle(int dil);

    // The date preset (`cxbredtTarih`) and its two choosers.
    void setTarihPreset(const QString &preset);
    QString tarihPreset() const { return m_tarihPreset; }
    bool datesVisible() const { return m_datesVisible; }
    void setDates(const QDate &start, const QDate &end);
    QDate basla() const { return m_basla; }
    QDate bit() const { return m_bit; }
    // The date operand of the bar's range, computed at the time of the call.
    QString trhKomut() const;

    // The "Kontaklar" editors.
    void setKontakChoice(int value);
    int kontakChoice() const { return m_kontakChoice; }
    void setAsim(const QString &obisItem, int value);

    // The output kind's speed: the stored speed for "RS232", "RS485" and
    // "TCPIP", "MOD-C" for the optical probe.
    static QString speedForOutput(const QString &kind, const QString &storedSpeed);

    // The settings the bar mirrors: read at the window's creation (the
    // reading list is only kept: its handler runs when the bar is built),
    // written when the program leaves or restarts.
    void applySettings(const MainBarSettings &settings);
    void storeSettings(MainBarSettings &settings) const;

    // The connection editors of the bars "Haberleşme Çıkışı",
    // "Haberleşme Ayarı" and "TCP-IP Ayarı".
    void setCom(const QString &port) { m_com = port; }
    QString com() const { return m_com; }
    void setHiz(const QString &speed) { m_hiz = speed; }
    QString hiz() const { return m_hiz; }
    void setTcpNo(const QString &ip) { m_tcpNo = ip; }
    QString tcpNo() const { return m_tcpNo; }
    void setTcpPort(const QString &port) { m_tcpPort = port; }
    QString tcpPort() const { return m_tcpPort; }
    QString cikis() const { return m_cikis; }
    // The spreadsheet switch "Göster": the display flag of every classic job.
    void setGoster(bool show) { m_goster = show; }
    bool goster() const { return m_goster; }

    // The output kind closed up (`cxbrdtm2PropertiesCloseUp`): the serial
    // or the TCP bar, and the speed for that kind.
    void cxbrdtm2PropertiesCloseUp(const QString &kind);
    // `pactool99`: true hides the three connection bars (every manual job
    // takes its connection from the meter row); false shows them again.
    void pactool99(bool meterRowConnection);
    bool cikisBarVisible() const { return !m_connectionBarsHidden; }
    bool portBarVisible() const { return !m_connectionBarsHidden && m_portBar; }
    bool tcpBarVisible() const { return !m_connectionBarsHidden && !m_portBar; }

    // `FillComPortList`: this computer's serial ports, kept for the port chooser.
    void FillComPortList();
    const QStringList &comPortList() const { return m_comPortList; }

    // What `actoolbaron` (true) and `actoolbaroff` (false) leave usable: the
    // reading start and the reading list stay off while a group or scenario
    // runs, and the reading start while the list is empty.
    ControlsState controlsState(bool enabled) const;

    // The actions; false when refused or failed to start.
    bool acOku();
    bool acGonder();
    bool acKontakGonder();
    bool acKontakOku();

Q_SIGNALS:
    void emptyListWarning();
    void okumaListesiChanged();
    void okuEnabledChanged(bool enabled);
    void kontakChoiceChanged(int value);
    void controlsEnabled(bool enabled);
    void speedChanged(const QString &speed);
    void connectionBarsChanged();
    void comPortListChanged();

private:
    bool refusedWhileRunning(quint16 textId);
    std::optional<KlasikMeterRow> savedMeter();
    bool runCommand(const QString &okumaListesi);
    bool runActive() const;
    KlasikBarState barState() const;
    void warn(quint16 textId);
    QDateTime now() const;

    Services m_services;
    QString m_okumaListesi = QStringLiteral("11000000");
    bool m_tarihVisible = true;
    bool m_okuEnabled = true;
    QString m_tarihPreset;
    bool m_datesVisible = false;
    QDate m_basla;
    QDate m_bit;
    int m_kontakChoice = -1;
    QString m_asimObis;
    int m_asimDeger = kDefaultAsimDeger;
    QString m_com = QStringLiteral("COM1");
    QString m_hiz = QStringLiteral("MOD-C");
    QString m_cikis = QStringLiteral("Optic Port");
    QString m_tcpNo = QStringLiteral("192.168.1.10");
    QString m_tcpPort = QStringLiteral("8000");
    bool m_goster = true;
    bool m_portBar = true;
    bool m_connectionBarsHidden = false;
    QStringList m_comPortList;
};
