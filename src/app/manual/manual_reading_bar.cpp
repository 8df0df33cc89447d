#include "app/manual/manual_reading_bar.h"

#include "app/manual/manual_reading_presenter.h"
#include "app/ui/ribbon.h"
#include "util/lang_res.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>

namespace {

QAction *addButton(QToolBar *bar, const char *actionName, const QString &caption)
{
    QAction *action = bar->addAction(caption);
    action->setObjectName(QLatin1String(actionName));
    return action;
}

} // namespace

ManualReadingBar::ManualReadingBar(Ribbon &ribbon, int okuTab, int kontakTab, ManualReadingPresenter &presenter,
                                   QWidget *dialogParent)
    : QObject(&ribbon), m_presenter(presenter), m_dialogParent(dialogParent)
{
    buildOkuTab(ribbon, okuTab);
    buildKontakTab(ribbon, kontakTab);
    connect(&m_presenter, &ManualReadingPresenter::controlsEnabled, this, &ManualReadingBar::setControlsEnabled);
    connect(&m_presenter, &ManualReadingPresenter::okuEnabledChanged, m_acOku, &QAction::setEnabled);
    connect(&m_presenter, &ManualReadingPresenter::emptyListWarning, this, [this] {
        const int dil = GetLangResDil();
        auto *box = new QMessageBox(QMessageBox::Warning, ManualReadingPresenter::emptyListTitle(dil),
                                    ManualReadingPresenter::emptyListText(dil), QMessageBox::Ok, m_dialogParent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->open();
    });
    connect(&m_presenter, &ManualReadingPresenter::kontakChoiceChanged, this, [this](int value) {
        const auto buttons = m_kontak->findChildren<QRadioButton *>();
        for (QRadioButton *button : buttons)
            if (button->property("kontakValue").toInt() == value)
                button->setChecked(true);
    });
}

void ManualReadingBar::buildOkuTab(Ribbon &ribbon, int tab)
{
    QToolBar *oku = ribbon.addGroup(tab, "BarManagerOkuma", QStringLiteral("Okuma"));
    m_acOku = addButton(oku, "acOku", QStringLiteral("OKUMA BAŞLAT"));
    connect(m_acOku, &QAction::triggered, &m_presenter, [this] { m_presenter.acOku(); });

    QToolBar *liste = ribbon.addGroup(tab, "BarManagerOlistesi", QStringLiteral("Okuma Listesi"));
    auto *listWidget = new QWidget(liste);
    listWidget->setObjectName(QStringLiteral("cxbredtOliste"));
    auto *grid = new QGridLayout(listWidget);
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setVerticalSpacing(0);
    const QStringList items = {QStringLiteral("T1 Tablo Oku"),          QStringLiteral("OSF Veri Oku"),
                               QStringLiteral("P.01 Yük Profili Oku"),  QStringLiteral("P.02 Şebeke Profili Oku"),
                               QStringLiteral("P.200 Şebeke Kayıtları"), QStringLiteral("P.210 Müdahale Kayıtları"),
                               QStringLiteral("P.211 Gerilim Kayıtları"), QStringLiteral("Bağlantı - Servis"),
                               QStringLiteral("T3 Tablo Oku")};
    const QString value = m_presenter.okumaListesi();
    for (int i = 0; i < items.size(); ++i) {
        auto *box = new QCheckBox(items.at(i), listWidget);
        box->setChecked(i < value.size() && value.at(i) == u'1');
        grid->addWidget(box, i % 3, i / 3);
        connect(box, &QCheckBox::toggled, this, &ManualReadingBar::readList);
        m_liste << box;
    }
    liste->addWidget(listWidget);

    QToolBar *tarih = ribbon.addGroup(tab, "BarManagerTarih", QStringLiteral("Tarih"));
    auto *dates = new QWidget(tarih);
    auto *dateGrid = new QGridLayout(dates);
    dateGrid->setContentsMargins(2, 0, 2, 0);
    m_tarih = new QComboBox(dates);
    m_tarih->setObjectName(QStringLiteral("cxbredtTarih"));
    m_tarih->addItems(ManualReadingPresenter::tarihPresets());
    m_basla = new QDateEdit(dates);
    m_basla->setObjectName(QStringLiteral("dxbrdtcmbBasla"));
    m_basla->setCalendarPopup(true);
    m_bit = new QDateEdit(dates);
    m_bit->setObjectName(QStringLiteral("dxbrdtcmbBit"));
    m_bit->setCalendarPopup(true);
    dateGrid->addWidget(new QLabel(QStringLiteral("Tarih Seçimi "), dates), 0, 0);
    dateGrid->addWidget(m_tarih, 0, 1);
    dateGrid->addWidget(new QLabel(QStringLiteral("Başlama"), dates), 1, 0);
    dateGrid->addWidget(m_basla, 1, 1);
    dateGrid->addWidget(new QLabel(QStringLiteral("Bitiş"), dates), 2, 0);
    dateGrid->addWidget(m_bit, 2, 1);
    tarih->addWidget(dates);
    connect(m_tarih, &QComboBox::currentTextChanged, this, [this](const QString &preset) {
        m_presenter.setTarihPreset(preset);
        showDates();
    });
    const auto datesEdited = [this] { m_presenter.setDates(m_basla->date(), m_bit->date()); };
    connect(m_basla, &QDateEdit::dateChanged, this, datesEdited);
    connect(m_bit, &QDateEdit::dateChanged, this, datesEdited);
    m_tarihGroup = tarih;
    showDates();

    QToolBar *excel = ribbon.addGroup(tab, "BarManagerExcel", QStringLiteral("Excel'e Aktarım"));
    m_goster = new QCheckBox(QStringLiteral("Göster"), excel);
    m_goster->setObjectName(QStringLiteral("cxbredtxlsgoster"));
    excel->addWidget(m_goster);
    m_presenter.setOkumaListesi(value);
    showTarihGroup();
}

// The group's frame in the ribbon holds the bar and its caption.
void ManualReadingBar::showTarihGroup()
{
    QWidget *frame = m_tarihGroup->parentWidget();
    (frame ? frame : m_tarihGroup)->setVisible(m_presenter.tarihBarVisible());
}

void ManualReadingBar::buildKontakTab(Ribbon &ribbon, int tab)
{
    QToolBar *asim = ribbon.addGroup(tab, "BarManagerAsim", QStringLiteral("Aşım"));
    auto *asimWidget = new QWidget(asim);
    auto *asimGrid = new QGridLayout(asimWidget);
    asimGrid->setContentsMargins(2, 0, 2, 0);
    m_asim = new QComboBox(asimWidget);
    m_asim->setObjectName(QStringLiteral("dxbrAsim"));
    m_asim->addItems(ManualReadingPresenter::asimItems());
    m_asimDeger = new QSpinBox(asimWidget);
    m_asimDeger->setObjectName(QStringLiteral("cxbrAsimDeger"));
    m_asimDeger->setRange(0, 999999);
    m_asimDeger->setValue(ManualReadingPresenter::kDefaultAsimDeger);
    asimGrid->addWidget(new QLabel(QStringLiteral("Çıkış "), asimWidget), 0, 0);
    asimGrid->addWidget(m_asim, 0, 1);
    asimGrid->addWidget(new QLabel(QStringLiteral("Değer(Wh)"), asimWidget), 1, 0);
    asimGrid->addWidget(m_asimDeger, 1, 1);
    asim->addWidget(asimWidget);
    m_acGonder = addButton(asim, "acGonder", QStringLiteral("DEGER GÖNDER"));
    connect(m_acGonder, &QAction::triggered, &m_presenter, [this] {
        m_presenter.setAsim(m_asim->currentText(), m_asimDeger->value());
        m_presenter.acGonder();
    });

    QToolBar *kontak = ribbon.addGroup(tab, "BarManagerKontak", QStringLiteral("Kontak"));
    m_kontak = new QWidget(kontak);
    m_kontak->setObjectName(QStringLiteral("cxbarKontakChk"));
    auto *radios = new QGridLayout(m_kontak);
    radios->setContentsMargins(2, 0, 2, 0);
    radios->setVerticalSpacing(0);
    auto *group = new QButtonGroup(m_kontak);
    const struct
    {
        const char16_t *caption;
        int value;
    } choices[] = {{u"Kapalı (Kesici Acık)", 1}, {u"Okutun", -1}, {u"Açık (Kesici Kapalı)", 0}};
    int row = 0;
    for (const auto &choice : choices) {
        auto *button = new QRadioButton(QString::fromUtf16(choice.caption), m_kontak);
        button->setProperty("kontakValue", choice.value);
        button->setChecked(choice.value == m_presenter.kontakChoice());
        group->addButton(button, choice.value + 1);
        radios->addWidget(button, row++, 0);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_presenter.setKontakChoice(id - 1); });
    kontak->addWidget(m_kontak);
    m_acKontakOku = addButton(kontak, "acKontakOku", QStringLiteral("KONTAK OKU"));
    m_acKontakGonder = addButton(kontak, "acKontakGonder", QStringLiteral("KONTAK GÖNDER"));
    connect(m_acKontakOku, &QAction::triggered, &m_presenter, [this] { m_presenter.acKontakOku(); });
    connect(m_acKontakGonder, &QAction::triggered, &m_presenter, [this] { m_presenter.acKontakGonder(); });
}

void ManualReadingBar::readList()
{
    QString value;
    for (QCheckBox *box : std::as_const(m_liste))
        value += box->isChecked() ? u'1' : u'0';
    m_presenter.setOkumaListesi(value);
    showTarihGroup();
}

void ManualReadingBar::showDates()
{
    const bool visible = m_presenter.datesVisible();
    m_basla->setVisible(visible);
    m_bit->setVisible(visible);
    if (visible) {
        const QSignalBlocker blockStart(m_basla);
        const QSignalBlocker blockEnd(m_bit);
        m_basla->setDate(m_presenter.basla());
        m_bit->setDate(m_presenter.bit());
    }
}

void ManualReadingBar::setControlsEnabled(bool enabled)
{
    for (QAction *action : {m_acOku, m_acGonder, m_acKontakOku, m_acKontakGonder})
        action->setEnabled(enabled && (action != m_acOku || m_presenter.okuEnabled()));
}

bool ManualReadingBar::gosterChecked() const
{
    return m_goster->isChecked();
}
