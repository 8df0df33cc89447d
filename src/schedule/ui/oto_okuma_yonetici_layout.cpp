// The group manager window's controls and texts.

#include "schedule/panels/group_editor_rules.h"
#include "platform/ui/header_fit.h"
#include "platform/ui/screen_fit.h"
#include "schedule/ui/chooser_table.h"
#include "schedule/ui/oto_okuma_yonetici.h"
#include "util/lang_res.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A button at least `width` wide, wider when its text needs it (see
// fitButtonWidth).
QPushButton *makeButton(QWidget *parent, const char *name, int width = 130)
{
    // The width asked for is kept in the "designWidth" property, because fitButtonWidth overwrites
    // the minimum width. The button has no text yet; applyLanguage finds it by its object name and
    // sets one.
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("designWidth", width);
    button->setMinimumSize(width, 28);
    return button;
}

// Takes the larger of the design width and the width the current text needs, so it must run after
// setText. It starts from the property and not from the present minimum, so that a button can
// shrink again: with a design width of 130, a text needing 160 gives 160, and a later text needing
// 100 gives 130, not 160.
void fitButtonWidth(QPushButton *button)
{
    button->setMinimumWidth(std::max(button->property("designWidth").toInt(), button->sizeHint().width()));
}

// A band at least `height` high: higher when its texts need it.
QWidget *colouredBand(QWidget *parent, const char *colour, int height)
{
    // The style sheet selects by object name, so the colour stays on the band itself and does not
    // spread to the labels and boxes inside it. The fixed vertical policy keeps the band at the
    // height its contents need when the window grows; the spare height goes to the widgets around
    // it.
    auto *band = new QWidget(parent);
    band->setObjectName(QStringLiteral("band"));
    band->setStyleSheet(QStringLiteral("QWidget#band { background-color: %1; }").arg(QLatin1String(colour)));
    band->setMinimumHeight(height);
    band->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return band;
}

// A page of the window that scrolls when the window is too small to show
// it whole, so its controls keep their sizes instead of being squeezed.
QScrollArea *scrolling(QWidget *page)
{
    // Created without a parent: the splitter that receives the area becomes its owner, and
    // setWidget moves the page from the window into the area. The page must already have its
    // layout at this point, as QScrollArea requires. With widgetResizable the page fills the area
    // and starts to scroll only below its minimum size.
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}

// A read-only table that selects one whole row at a time. The view does not take ownership of the
// model, and it shows the model directly without a proxy, so view rows and model rows have the
// same numbers; RefreshGroupGrid and FocusedMeterId rely on that.
QTableView *makeGrid(QWidget *parent, ChooserRowsModel *model)
{
    auto *table = new QTableView(parent);
    elideHeaderCaptions(table->horizontalHeader());
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

} // namespace

// Searches all descendants of the window, so it still finds buttons that were moved into scroll
// areas and splitters. It returns null for an unknown name, and the callers in the window use the
// result unchecked: a name here must match one given to makeButton in buildLayout.
QPushButton *TfrmOtoOkumaYonetici::button(const char *objectName) const
{
    return findChild<QPushButton *>(QLatin1String(objectName));
}

// Creates all controls once and must run before applyLanguage and the refresh methods, which use
// the member pointers and object names set here. Both row models must exist before it, since the
// tables are attached to them at once. Most controls get no text here and both combo boxes stay
// empty; applyLanguage fills them.
void TfrmOtoOkumaYonetici::buildLayout()
{
    QFont base(QStringLiteral("Segoe UI"), 9);
    setFont(base);
    QFont bold = base;
    bold.setBold(true);

    auto *top = colouredBand(this, "#E8E8E8", 40);
    auto *topLayout = new QHBoxLayout(top);
    QPushButton *yeni = makeButton(top, "btnYeniGrupEkle", 181);
    yeni->setStyleSheet(QStringLiteral("color: green;"));
    QPushButton *sil = makeButton(top, "btnGrupSil");
    sil->setStyleSheet(QStringLiteral("color: red;"));
    topLayout->addWidget(yeni);
    topLayout->addWidget(sil);
    topLayout->addStretch();

    // Left: the groups and the start/stop buttons.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    auto *gbGruplar = new QGroupBox(left);
    gbGruplar->setObjectName(QStringLiteral("gbGruplar"));
    (new QVBoxLayout(gbGruplar))->addWidget(m_groupsTable = makeGrid(gbGruplar, m_groupsModel));
    // The call for the whole header comes first because it sets the mode of every section and
    // would undo the exception for column 1. That column, the group's name and kind, takes the
    // spare width. Setting the mode of a single section needs the section to exist, so this also
    // has to follow makeGrid's setModel.
    m_groupsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_groupsTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    leftLayout->addWidget(gbGruplar, 1);
    // Each start beside its stop: two columns stay within the page's width
    // in every language.
    auto *buttons = new QGridLayout;
    const char *names[3][2] = {{"btnTumBaslat", "btnTumDurdur"},
                               {"btnGrupBaslat", "btnGrupDurdur"},
                               {"btnGrupAktif", "btnGrupPasif"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            buttons->addWidget(makeButton(left, names[r][c]), r, c);
    leftLayout->addLayout(buttons);

    // Right, upper: the meters of the selected group.
    auto *meters = new QWidget(this);
    auto *metersLayout = new QVBoxLayout(meters);
    auto *gbSayaclar = new QGroupBox(meters);
    gbSayaclar->setObjectName(QStringLiteral("gbSayaclar"));
    (new QVBoxLayout(gbSayaclar))->addWidget(m_metersTable = makeGrid(gbSayaclar, m_metersModel));
    metersLayout->addWidget(gbSayaclar, 1);
    auto *meterButtons = new QHBoxLayout;
    meterButtons->addWidget(makeButton(meters, "btnSayacEkle", 120));
    meterButtons->addWidget(makeButton(meters, "btnSayacKaldir", 120));
    meterButtons->addStretch();
    metersLayout->addLayout(meterButtons);

    // Right, lower: the editors.
    auto *editors = new QWidget(this);
    auto *editorsLayout = new QVBoxLayout(editors);
    auto *info = colouredBand(editors, "#FFE8D4", 26);
    m_lblSeciliGrup = new QLabel(info);
    m_lblSeciliGrup->setFont(bold);
    (new QHBoxLayout(info))->addWidget(m_lblSeciliGrup);
    info->layout()->setContentsMargins(6, 0, 6, 0);
    editorsLayout->addWidget(info);

    auto *gbCron = new QGroupBox(editors);
    gbCron->setObjectName(QStringLiteral("gbCron"));
    auto *cronLayout = new QGridLayout(gbCron);
    auto *lblCronExpr = new QLabel(gbCron);
    lblCronExpr->setObjectName(QStringLiteral("lblCronExpr"));
    // In the field order given by the label below (second, minute, hour, day, month, weekday) this
    // is second 0 of minute 0 of every hour. LoadSelectedGroupDetails puts the same expression
    // back when no group is selected.
    m_edtCronExpr = new QLineEdit(QStringLiteral("0 0 * * * *"), gbCron);
    auto *lblCronKalip = new QLabel(gbCron);
    lblCronKalip->setObjectName(QStringLiteral("lblCronKalip"));
    m_cmbCronHazir = new QComboBox(gbCron);
    auto *lblCronAciklama = new QLabel(
        QStringLiteral("Format: saniye dakika saat gün ay hafta-günü  (6 alan açıklama, \"*\" = her, "
                       "0=kullanılmıyor)"),
        gbCron);
    QFont small = base;
    small.setPointSize(8);
    lblCronAciklama->setFont(small);
    lblCronAciklama->setStyleSheet(QStringLiteral("color: grey;"));
    m_chkEnabled = new QCheckBox(gbCron);
    cronLayout->addWidget(lblCronExpr, 0, 0);
    cronLayout->addWidget(m_edtCronExpr, 0, 1);
    cronLayout->addWidget(lblCronKalip, 0, 2);
    cronLayout->addWidget(m_cmbCronHazir, 0, 3);
    cronLayout->addWidget(lblCronAciklama, 1, 0, 1, 4);
    cronLayout->addWidget(m_chkEnabled, 2, 0, 1, 2);
    cronLayout->addWidget(makeButton(gbCron, "btnCronUygula"), 2, 3);
    editorsLayout->addWidget(gbCron);

    auto *rule = colouredBand(editors, "#D0F0FF", 40);
    m_lblKuralBilgi = new QLabel(rule);
    m_lblKuralBilgi->setFont(bold);
    m_lblKuralBilgi->setStyleSheet(QStringLiteral("color: #004080;"));
    // The advice text that ApplyIntervalRules puts here varies in length; it wraps instead of
    // forcing the page wider, and the band grows with it.
    m_lblKuralBilgi->setWordWrap(true);
    (new QHBoxLayout(rule))->addWidget(m_lblKuralBilgi);
    rule->layout()->setContentsMargins(6, 0, 6, 0);
    editorsLayout->addWidget(rule);

    auto *middle = new QHBoxLayout;
    auto *gbOkuma = new QGroupBox(editors);
    gbOkuma->setObjectName(QStringLiteral("gbOkumaListesi"));
    auto *okumaLayout = new QGridLayout(gbOkuma);
    // Fills two columns of six from top to bottom: box 4 goes to row 4, column 0, and box 7 to row
    // 1, column 1. The index is also the box's position in the reading code, so the order must not
    // change. Boxes 9 to 11 are hidden but still exist, because ReadingListFromChecks writes a
    // character for every box.
    for (int i = 0; i < kReadingKindCount; ++i) {
        m_chkOL[size_t(i)] = new QCheckBox(gbOkuma);
        okumaLayout->addWidget(m_chkOL[size_t(i)], i % 6, i / 6);
        if (i >= 9)
            m_chkOL[size_t(i)]->hide();
    }
    // These three captions are set here because the loop in applyLanguage covers only boxes 0 to
    // 8.
    m_chkOL[9]->setText(QStringLiteral("Komut SET"));
    m_chkOL[10]->setText(QStringLiteral("Kontak Komutu"));
    m_chkOL[11]->setText(QStringLiteral("RSE Komutu"));
    auto *lblOkumaStr = new QLabel(gbOkuma);
    lblOkumaStr->setObjectName(QStringLiteral("lblOkumaStr"));
    m_edtOkumaStr = new QLineEdit(gbOkuma);
    // The code is derived from the check boxes. ApplyReadingListToChecks and ApplyIntervalRules
    // write it, so typing here would have no effect on the boxes.
    m_edtOkumaStr->setReadOnly(true);
    okumaLayout->addWidget(lblOkumaStr, 6, 0);
    okumaLayout->addWidget(m_edtOkumaStr, 6, 1);
    QPushButton *okumaUygula = makeButton(gbOkuma, "btnOkumaUygula", 180);
    // Stays disabled until LoadGroupMeters finds the group or LoadSelectedGroupDetails has filled
    // the boxes.
    okumaUygula->setEnabled(false);
    okumaLayout->addWidget(okumaUygula, 7, 0, 1, 2);
    middle->addWidget(gbOkuma, 1);
    auto *summary = new QVBoxLayout;
    m_mmoOzet = new QPlainTextEdit(editors);
    m_mmoOzet->setReadOnly(true);
    // As wide as the button below it, so the two form one column. Without wrapping, each "label :
    // value" line of the summary stays on one line, and a long value scrolls sideways.
    m_mmoOzet->setFixedWidth(180);
    m_mmoOzet->setLineWrapMode(QPlainTextEdit::NoWrap);
    summary->addWidget(m_mmoOzet, 1);
    summary->addWidget(makeButton(editors, "btnDumpLog", 180));
    middle->addLayout(summary);
    editorsLayout->addLayout(middle, 1);

    auto *gbCikti = new QGroupBox(editors);
    gbCikti->setObjectName(QStringLiteral("gbCiktiSecenekleri"));
    auto *ciktiLayout = new QGridLayout(gbCikti);
    m_chkExcelKaydet = new QCheckBox(gbCikti);
    m_chkExcelGoster = new QCheckBox(gbCikti);
    m_chkVTKaydet = new QCheckBox(gbCikti);
    m_chkHamVeriKaydet = new QCheckBox(QStringLiteral("Ham Verileri Kaydet"), gbCikti);
    m_chkEkrandaGoster = new QCheckBox(gbCikti);
    ciktiLayout->addWidget(m_chkExcelKaydet, 0, 0);
    ciktiLayout->addWidget(m_chkExcelGoster, 0, 1);
    ciktiLayout->addWidget(m_chkVTKaydet, 0, 2);
    ciktiLayout->addWidget(m_chkHamVeriKaydet, 1, 0);
    ciktiLayout->addWidget(m_chkEkrandaGoster, 1, 1);
    ciktiLayout->addWidget(makeButton(gbCikti, "btnGrupOzet"), 2, 0, 1, 3);
    editorsLayout->addWidget(gbCikti);

    m_pnlTarihSec = colouredBand(editors, "#FFF0D0", 34);
    auto *tarihLayout = new QHBoxLayout(m_pnlTarihSec);
    auto *lblTarihSec = new QLabel(m_pnlTarihSec);
    lblTarihSec->setObjectName(QStringLiteral("lblTarihSec"));
    lblTarihSec->setFont(bold);
    m_cmbTarihSec = new QComboBox(m_pnlTarihSec);
    tarihLayout->addWidget(lblTarihSec);
    tarihLayout->addWidget(m_cmbTarihSec, 1);
    // Hidden until ApplyIntervalRules finds that the interval calls for a date choice.
    // scheduleInput reads this hidden state, so the band's visibility is also data and not only
    // appearance.
    m_pnlTarihSec->hide();
    editorsLayout->addWidget(m_pnlTarihSec);

    auto *rightSplit = new QSplitter(Qt::Vertical, this);
    rightSplit->addWidget(scrolling(meters));
    rightSplit->addWidget(scrolling(editors));
    // These sizes suit the window's preferred size. In a smaller or larger window the splitter
    // shares out the real space in about the same proportion, here 218 to 560.
    rightSplit->setSizes({218, 560});
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(scrolling(left));
    split->addWidget(rightSplit);
    split->setSizes({430, 765});

    m_status = new QStatusBar(this);
    // Text 5 stands only until the first UpdateStatusBar. Being an ordinary widget of the status
    // bar, the label is covered by a temporary message and comes back when that message ends.
    m_statusText = new QLabel(GetLangResText(5), m_status);
    m_status->addWidget(m_statusText, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);
    // Wide enough for the German captions, but never larger than the
    // screen: the pages scroll where it is smaller.
    fitToScreen(this, QSize(1200, 797));
}

// Sets every translated text, finding the controls by object name, and can run again after a
// language change. The results of the lookups are used unchecked, so each name in the tables below
// must exist in buildLayout; a renamed control has to be changed in both places.
void TfrmOtoOkumaYonetici::applyLanguage()
{
    setWindowTitle(GetLangResText(9));
    const std::pair<const char *, quint16> buttonTexts[] = {
        {"btnYeniGrupEkle", 10}, {"btnGrupSil", 11},    {"btnGrupBaslat", 12}, {"btnGrupDurdur", 13},
        {"btnGrupAktif", 14},    {"btnTumBaslat", 15},  {"btnTumDurdur", 16},  {"btnGrupPasif", 17},
        {"btnSayacEkle", 25},    {"btnSayacKaldir", 26}, {"btnCronUygula", 37}, {"btnDumpLog", 41},
        {"btnOkumaUygula", 56},  {"btnGrupOzet", 265}};
    // The width is fitted after the text is set, because the size hint it uses depends on the
    // text.
    for (const auto &[name, id] : buttonTexts) {
        button(name)->setText(GetLangResText(id));
        fitButtonWidth(button(name));
    }
    const std::pair<const char *, quint16> boxTexts[] = {
        {"gbGruplar", 18}, {"gbSayaclar", 27}, {"gbOkumaListesi", 42}, {"gbCiktiSecenekleri", 260}};
    for (const auto &[name, id] : boxTexts)
        findChild<QGroupBox *>(QLatin1String(name))->setTitle(u' ' + GetLangResText(id) + u' ');
    findChild<QGroupBox *>(QStringLiteral("gbCron"))->setTitle(GetLangResText(34));
    const std::pair<const char *, quint16> labelTexts[] = {
        {"lblCronExpr", 35}, {"lblCronKalip", 36}, {"lblOkumaStr", 43}, {"lblTarihSec", 269}};
    for (const auto &[name, id] : labelTexts)
        findChild<QLabel *>(QLatin1String(name))->setText(GetLangResText(id));
    m_chkEnabled->setText(GetLangResText(38));
    m_edtCronExpr->setPlaceholderText(GetLangResText(40));
    // The captions of the nine visible boxes have consecutive ids: box 0 takes text 44 and box 8
    // takes text 52.
    for (int i = 0; i < 9; ++i)
        m_chkOL[size_t(i)]->setText(GetLangResText(quint16(44 + i)));
    m_chkExcelKaydet->setText(GetLangResText(261));
    m_chkExcelGoster->setText(GetLangResText(262));
    m_chkVTKaydet->setText(GetLangResText(263));
    m_chkEkrandaGoster->setText(GetLangResText(264));
    // Only a prompt. It replaces any advice on show, so ApplyIntervalRules has to run afterwards
    // for the rule of the current expression to appear.
    m_lblKuralBilgi->setText(QStringLiteral("Cron ifadesini seçin veya girin..."));

    // The index is read before clear, which resets it to -1. An empty box, as on the first run,
    // gives the default preset. It has to be set again at the end, since adding the first item to
    // an empty box makes item 0 current.
    const int preset = m_cmbCronHazir->currentIndex() < 0 ? kCronPresetDefault : m_cmbCronHazir->currentIndex();
    m_cmbCronHazir->clear();
    for (int i = 0; i < kCronPresetCount; ++i)
        m_cmbCronHazir->addItem(GetLangResText(cronPresetCaptionId(i)));
    m_cmbCronHazir->setCurrentIndex(preset);
    // The same steps as for the presets, with the first date choice as the fallback. Both lists
    // must keep their order in every language, because only the index is carried over.
    const int date = m_cmbTarihSec->currentIndex() < 0 ? 0 : m_cmbTarihSec->currentIndex();
    m_cmbTarihSec->clear();
    for (int i = 0; i < kDateChoiceCount; ++i)
        m_cmbTarihSec->addItem(GetLangResText(dateChoiceCaptionId(i)));
    m_cmbTarihSec->setCurrentIndex(date);
}
