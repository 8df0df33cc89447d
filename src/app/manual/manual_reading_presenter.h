#pragma once

#include "comm/klasik_jobs.h"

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
    };

    // The items of the date preset and of the setting chooser, as designed.
    static const QStringList &tarihPresets();
    static const QStringList &asimItems();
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

    // The actions; false when refused or failed to start.
    bool acOku();
    bool acGonder();
    bool acKontakGonder();
    bool acKontakOku();

Q_SIGNALS:
    void emptyListWarning();
    void okuEnabledChanged(bool enabled);
    void kontakChoiceChanged(int value);
    void controlsEnabled(bool enabled);

private:
    bool refusedWhileRunning(quint16 textId);
    std::optional<KlasikMeterRow> savedMeter();
    bool runCommand(const QString &okumaListesi);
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
};
