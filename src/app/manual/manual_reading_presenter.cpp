/*
 * Keeps the bar's choices as plain state and, on an action, turns them into jobs on the engine's
 * queue. An action first checks its reasons to refuse, then takes the selected meter, sends
 * controlsEnabled(false), builds the jobs and starts the engine. acOku has a path of its own and
 * needs an idle engine, while the three meter commands share runCommand and may add to a run in
 * progress. When a start fails, the queue is emptied and the controls are switched on again.
 * Refusals are reported through the log service.
 */
#include "app/manual/manual_reading_presenter.h"

#include "comm/classic/klasik_engine.h"
#include "comm/komut_listesi.h"
#include "util/iec_value_helpers.h"
#include "util/lang_res.h"

namespace {

// The reading lists of the three meter commands: kinds 10, 11 and 12 only.
const QString kSetList = QStringLiteral("000000000100");
const QString kKontakList = QStringLiteral("000000000010");
const QString kKontakOkuList = QStringLiteral("000000000001");

// The range entry is matched by its caption, so all three language forms must be listed here. A
// caption missing from this test would leave the two date choosers hidden.
bool isRangePreset(const QString &preset)
{
    return preset == QStringLiteral("Tarih Aralığı") || preset == u"Tag Auswahl" || preset == u"Date Select";
}

} // namespace

const QStringList &ManualReadingPresenter::tarihPresets()
{
    static const QStringList presets = {QStringLiteral("Geçen Ay"), QStringLiteral("Bu Ay"), QStringLiteral("Bu Gün"),
                                        QStringLiteral("Dün"), QStringLiteral("Tarih Aralığı")};
    return presets;
}

const QStringList &ManualReadingPresenter::asimItems()
{
    static const QStringList items = {QStringLiteral("  1.35.0.01"), QStringLiteral("  1.35.0.02"),
                                      QStringLiteral("  2.35.0.01"), QStringLiteral("  2.35.0.02")};
    return items;
}

const QStringList &ManualReadingPresenter::cikisItems()
{
    static const QStringList items = {QStringLiteral("Optic Port"), QStringLiteral("RS232"), QStringLiteral("RS485"),
                                      QStringLiteral("TCPIP")};
    return items;
}

const QStringList &ManualReadingPresenter::baudItems()
{
    static const QStringList items = {QStringLiteral("MOD-C"), QStringLiteral("300"),   QStringLiteral("1200"),
                                      QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
                                      QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                                      QStringLiteral("115200")};
    return items;
}

ManualReadingPresenter::ManualReadingPresenter(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_tarihPreset(tarihPresets().first()),
      m_asimObis(asimItems().first())
{
    // Reads m_services because the parameter has already been moved from. The engine's signal is
    // passed on as the presenter's own, so views need to listen to one object only.
    if (m_services.engine)
        connect(m_services.engine, &KlasikEngine::controlsEnabled, this, &ManualReadingPresenter::controlsEnabled);
}

// The hidden values are the eight combinations of the first, eighth and ninth characters with the
// other six at "0". The dates therefore show as soon as one of characters two to seven is "1":
// "100000010" hides them, "110000000" shows them. A string of another length matches nothing and
// shows them too.
bool ManualReadingPresenter::tarihBarVisibleFor(const QString &value)
{
    static const QStringList hidden = {QStringLiteral("000000000"), QStringLiteral("100000000"),
                                       QStringLiteral("000000010"), QStringLiteral("000000001"),
                                       QStringLiteral("100000010"), QStringLiteral("100000001"),
                                       QStringLiteral("000000011"), QStringLiteral("100000011")};
    return !hidden.contains(value);
}

// An unknown language number, 0 included, gets the Turkish text.
QString ManualReadingPresenter::emptyListText(int dil)
{
    switch (dil) {
    case 1:
        return QStringLiteral("Please select the value to read from the reading list");
    case 2:
        return QStringLiteral("Bitte wählen Sie den Wert aus der Leseliste aus");
    default:
        return QStringLiteral("Lütfen okuma listesinden okuma yapacağız değeri seçin");
    }
}

QString ManualReadingPresenter::emptyListTitle(int dil)
{
    switch (dil) {
    case 1:
        return QStringLiteral("Readout List Warning");
    case 2:
        return QStringLiteral("Leseliste Warnung");
    default:
        return QStringLiteral("Okuma Listesi Uyarı");
    }
}

// The state is updated before the signals go out, so a slot that reads the presenter back sees the
// new list. okumaListesiChanged is sent on every call, even for an equal value, while
// okuEnabledChanged is sent only when the flag flips.
void ManualReadingPresenter::setOkumaListesi(const QString &value)
{
    m_okumaListesi = value;
    m_tarihVisible = tarihBarVisibleFor(value);
    const bool wasEnabled = m_okuEnabled;
    if (value == u"000000000") {
        m_okuEnabled = false;
        Q_EMIT emptyListWarning();
    } else {
        m_okuEnabled = !runActive();
    }
    if (wasEnabled != m_okuEnabled)
        Q_EMIT okuEnabledChanged(m_okuEnabled);
    Q_EMIT okumaListesiChanged();
}

void ManualReadingPresenter::setTarihPreset(const QString &preset)
{
    m_tarihPreset = preset;
    m_datesVisible = isRangePreset(preset);
    if (m_datesVisible) {
        // The range starts as the current month, with the first day of the next month as its end:
        // 17 March gives 1 March to 1 April, and December runs to 1 January. Choosing the range
        // entry again overwrites dates set through setDates.
        const QDate today = now().date();
        m_basla = QDate(today.year(), today.month(), 1);
        m_bit = m_basla.addMonths(1);
    }
}

void ManualReadingPresenter::setDates(const QDate &start, const QDate &end)
{
    m_basla = start;
    m_bit = end;
}

// Both dates are passed as midnight at the start of the day. The two texts are outputs of
// BuildTrhKomut that are not needed here.
QString ManualReadingPresenter::trhKomut() const
{
    QString startText;
    QString endText;
    return BuildTrhKomut(m_tarihPreset, QDateTime(m_basla, QTime(0, 0)), QDateTime(m_bit, QTime(0, 0)), startText,
                         endText, now());
}

// Folds the value to -1 (no choice), 0 or 1: -5 becomes -1 and 7 becomes 1. An unchanged choice
// sends no signal, so a view that writes the value back does not loop.
void ManualReadingPresenter::setKontakChoice(int value)
{
    const int choice = value < 0 ? -1 : (value == 0 ? 0 : 1);
    if (choice == m_kontakChoice)
        return;
    m_kontakChoice = choice;
    Q_EMIT kontakChoiceChanged(choice);
}

// The value is clamped, not refused: -5 is kept as 0 and 1200000 as 999999.
void ManualReadingPresenter::setAsim(const QString &obisItem, int value)
{
    m_asimObis = obisItem;
    m_asimDeger = qBound(0, value, 999999);
}

QString ManualReadingPresenter::speedForOutput(const QString &kind, const QString &storedSpeed)
{
    if (kind == u"RS232" || kind == u"RS485" || kind == u"TCPIP")
        return storedSpeed;
    return QStringLiteral("MOD-C");
}

// Only copies the fields and sends no signal. m_tarihVisible and m_okuEnabled are recomputed by
// setOkumaListesi, and m_portBar by cxbrdtm2PropertiesCloseUp.
void ManualReadingPresenter::applySettings(const MainBarSettings &settings)
{
    m_com = settings.com;
    m_hiz = settings.hiz;
    m_cikis = settings.cikis;
    m_tcpNo = settings.tcpNo;
    m_tcpPort = settings.tcpPort;
    m_goster = settings.goster;
    m_okumaListesi = settings.oListe;
}

void ManualReadingPresenter::storeSettings(MainBarSettings &settings) const
{
    settings.com = m_com;
    settings.hiz = m_hiz;
    settings.cikis = m_cikis;
    settings.tcpNo = m_tcpNo;
    settings.tcpPort = m_tcpPort;
    settings.goster = m_goster;
    settings.oListe = m_okumaListesi;
}

void ManualReadingPresenter::cxbrdtm2PropertiesCloseUp(const QString &kind)
{
    m_cikis = kind;
    m_portBar = kind != u"TCPIP";
    // The stored speed is fetched anew each time, so a speed chosen by hand is replaced whenever
    // the output kind closes up.
    m_hiz = speedForOutput(kind, m_services.storedSpeed ? m_services.storedSpeed() : QString());
    Q_EMIT speedChanged(m_hiz);
    Q_EMIT connectionBarsChanged();
}

void ManualReadingPresenter::pactool99(bool meterRowConnection)
{
    m_connectionBarsHidden = meterRowConnection;
    Q_EMIT connectionBarsChanged();
}

void ManualReadingPresenter::FillComPortList()
{
    m_comPortList = m_services.comPorts ? m_services.comPorts() : QStringList();
    Q_EMIT comPortListChanged();
}

ManualReadingPresenter::ControlsState ManualReadingPresenter::controlsState(bool enabled) const
{
    ControlsState state;
    state.editors = enabled;
    // oku builds on oliste: the reading start can be usable only when the list is, and then only
    // if the list is not empty.
    state.oliste = enabled && !runActive();
    state.oku = state.oliste && m_okumaListesi != u"000000000";
    return state;
}

bool ManualReadingPresenter::acOku()
{
    if (m_services.senaryoAktif && m_services.senaryoAktif()) {
        warn(147);
        return false;
    }
    if (m_services.otoGrupAktif && m_services.otoGrupAktif()) {
        warn(148);
        return false;
    }
    // An open port refuses the reading even when no run is active. The engine is used without a
    // null test from here on, so the actions need one in the services.
    if (m_services.engine->isPortOpen() || m_services.engine->isRunning()) {
        warn(125);
        return false;
    }
    if (m_services.ensureDataFolder)
        m_services.ensureDataFolder();
    // The meter is checked before the controls are switched off, so a refusal leaves the bar
    // usable.
    const std::optional<KlasikMeterRow> meter = savedMeter();
    if (!meter)
        return false;
    Q_EMIT controlsEnabled(false);
    BuildKlasikJobs(BuildKomutListesi(m_okumaListesi), *meter, barState(), m_services.engine->queue(), m_services.log);
    QString error;
    if (!m_services.engine->start(&error)) {
        // Jobs left in the queue would be carried out by the next successful start.
        m_services.engine->queue().clear();
        Q_EMIT controlsEnabled(true);
        m_services.log(QStringLiteral("HATA: ") + GetLangResText(127) + error);
        return false;
    }
    return true;
}

bool ManualReadingPresenter::acGonder()
{
    if (refusedWhileRunning(149))
        return false;
    return runCommand(kSetList);
}

bool ManualReadingPresenter::acKontakGonder()
{
    if (refusedWhileRunning(150))
        return false;
    // Sending needs an explicit choice, 0 or 1; the initial -1 is refused.
    if (m_kontakChoice == -1) {
        warn(132);
        return false;
    }
    return runCommand(kKontakList);
}

bool ManualReadingPresenter::acKontakOku()
{
    if (refusedWhileRunning(151))
        return false;
    // Cleared before the jobs are built, so barState hands over -1. The choice stays cleared even
    // if no meter is found, and acKontakGonder then asks for a new one.
    setKontakChoice(-1);
    return runCommand(kKontakOkuList);
}

bool ManualReadingPresenter::runActive() const
{
    return (m_services.senaryoAktif && m_services.senaryoAktif()) || (m_services.otoGrupAktif && m_services.otoGrupAktif());
}

bool ManualReadingPresenter::refusedWhileRunning(quint16 textId)
{
    if (runActive()) {
        warn(textId);
        return true;
    }
    return false;
}

std::optional<KlasikMeterRow> ManualReadingPresenter::savedMeter()
{
    std::optional<KlasikMeterRow> meter = m_services.selectedMeter ? m_services.selectedMeter() : std::nullopt;
    // A row with an Id of 0 or less counts as not saved and is refused like a missing one.
    if (!meter || meter->Id <= 0) {
        warn(123);
        return std::nullopt;
    }
    return meter;
}

bool ManualReadingPresenter::runCommand(const QString &okumaListesi)
{
    const std::optional<KlasikMeterRow> meter = savedMeter();
    if (!meter)
        return false;
    Q_EMIT controlsEnabled(false);
    // Queued before the running test, because a run in progress picks the new jobs up from the
    // same queue and must not be started a second time.
    BuildKlasikJobs(BuildKomutListesi(okumaListesi), *meter, barState(), m_services.engine->queue(), m_services.log);
    if (m_services.engine->isRunning())
        return true; // the running run reaches it in turn
    QString error;
    if (!m_services.engine->start(&error)) {
        m_services.log(QStringLiteral("HATA: ") + GetLangResText(133) + QStringLiteral(" ") + error);
        Q_EMIT controlsEnabled(true);
        m_services.engine->queue().clear();
        return false;
    }
    return true;
}

KlasikBarState ManualReadingPresenter::barState() const
{
    KlasikBarState bar;
    // Handed over as a callable, so the date operand follows the preset, dates and clock at the
    // moment it is called. It captures this, so the presenter must outlive every copy of it.
    bar.trhKomut = [this] { return trhKomut(); };
    bar.kontakChoice = m_kontakChoice;
    bar.asimObis = m_asimObis;
    bar.asimDeger = QString::number(m_asimDeger);
    return bar;
}

void ManualReadingPresenter::warn(quint16 textId)
{
    if (m_services.log)
        m_services.log(QStringLiteral("UYARI: ") + GetLangResText(textId));
}

// Every date calculation takes its time from here, so a clock given in the services governs the
// presets and the range alike.
QDateTime ManualReadingPresenter::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}
