/*
 * Builds the ribbon controls for starting a manual reading and for the limit and contact commands,
 * and passes their values to the presenter. The presenter decides what is visible and which values
 * hold; its signals and applyControls bring that state back to the widgets. Some editors report
 * each change at once, while the limit values are handed over only when their send button is
 * pressed. Where code writes into an editor, its signals are blocked or not yet connected, so
 * shown values are not mistaken for input.
 */
#include "app/manual/manual_reading_bar.h"

#include "app/manual/connection_bars.h"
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

// The action and the tool button that shows it are two objects, and each gets its own name. With
// an empty hint the tool tip stays the one Qt derives from the caption.
QAction *addButton(QToolBar *bar, const char *actionName, const char *buttonName, const QString &caption,
                   const QString &hint = QString())
{
    QAction *action = bar->addAction(caption);
    action->setObjectName(QLatin1String(actionName));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    if (QWidget *button = bar->widgetForAction(action))
        button->setObjectName(QLatin1String(buttonName));
    return action;
}

// The returned grid's parentWidget() is the container, which callers use as the parent of their
// editors and for enabling a whole set at once.
QGridLayout *editorGrid(QToolBar *bar, const char *name = nullptr)
{
    auto *editors = new QWidget(bar);
    if (name)
        editors->setObjectName(QLatin1String(name));
    auto *grid = new QGridLayout(editors);
    grid->setContentsMargins(2, 0, 2, 0);
    bar->addWidget(editors);
    return grid;
}

} // namespace

// The ribbon is the QObject parent and deletes this object with itself; the presenter is only
// referenced and must live longer.
ManualReadingBar::ManualReadingBar(Ribbon &ribbon, int okuTab, int kontakTab, ManualReadingPresenter &presenter,
                                   QWidget *dialogParent)
    : QObject(&ribbon), m_presenter(presenter), m_dialogParent(dialogParent)
{
    // The tabs come before the connections because those use the start action and the date group
    // made here.
    buildOkuTab(ribbon, okuTab);
    buildKontakTab(ribbon, kontakTab);
    connect(&m_presenter, &ManualReadingPresenter::okuEnabledChanged, m_acOku, &QAction::setEnabled);
    connect(&m_presenter, &ManualReadingPresenter::okumaListesiChanged, this, &ManualReadingBar::showTarihGroup);
    // The box is opened without waiting, so the presenter's code goes on at once. It therefore
    // lives on the heap and deletes itself when closed.
    connect(&m_presenter, &ManualReadingPresenter::emptyListWarning, this, [this] {
        // Read at each warning, so the text follows the language set at that moment.
        const int dil = GetLangResDil();
        auto *box = new QMessageBox(QMessageBox::Warning, ManualReadingPresenter::emptyListTitle(dil),
                                    ManualReadingPresenter::emptyListText(dil), QMessageBox::Ok, m_dialogParent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->open();
    });
}

void ManualReadingBar::buildOkuTab(Ribbon &ribbon, int tab)
{
    QToolBar *oku = ribbon.addGroup(tab, "BarManagerOkuma", GetLangResText(161));
    m_acOku = addButton(oku, "acOku", "dxBarBtnBarLOkuma", GetLangResText(162), GetLangResText(454));
    // The lambda drops the checked flag that triggered carries.
    connect(m_acOku, &QAction::triggered, &m_presenter, [this] { m_presenter.acOku(); });
    buildListGroup(ribbon, tab);
    buildTarihGroup(ribbon, tab);
    m_connection = new ConnectionBars(ribbon, tab, m_presenter, this);

    QToolBar *excel = ribbon.addGroup(tab, "BarManagerExcel", GetLangResText(181));
    m_goster = new QCheckBox(GetLangResText(328), excel);
    m_goster->setObjectName(QStringLiteral("cxbredtxlsgoster"));
    // Set before connecting, so the stored choice is not written straight back.
    m_goster->setChecked(m_presenter.goster());
    connect(m_goster, &QCheckBox::toggled, &m_presenter, &ManualReadingPresenter::setGoster);
    excel->addWidget(m_goster);
}

// The list is a text of nine places, one per check box, where 1 means selected. readList writes
// the same format back.
void ManualReadingBar::buildListGroup(Ribbon &ribbon, int tab)
{
    QToolBar *liste = ribbon.addGroup(tab, "BarManagerOlistesi", GetLangResText(183));
    QGridLayout *grid = editorGrid(liste, "cxbredtOliste");
    m_listWidget = grid->parentWidget();
    grid->setVerticalSpacing(0);
    const QString value = m_presenter.okumaListesi();
    for (int i = 0; i < 9; ++i) {
        auto *box = new QCheckBox(GetLangResText(static_cast<quint16>(216 + i)), m_listWidget);
        // A text shorter than nine leaves the remaining boxes unchecked, as does a character other
        // than 1. This comes before the connection, since readList would otherwise run with
        // m_liste half filled and send a text that is too short.
        box->setChecked(i < value.size() && value.at(i) == u'1');
        // Fills column by column, three boxes high: box 5 takes caption 221 and goes to row 2,
        // column 1.
        grid->addWidget(box, i % 3, i / 3);
        connect(box, &QCheckBox::toggled, this, &ManualReadingBar::readList);
        m_liste << box;
    }
}

void ManualReadingBar::buildTarihGroup(Ribbon &ribbon, int tab)
{
    m_tarihGroup = ribbon.addGroup(tab, "BarManagerTarih", GetLangResText(174));
    QGridLayout *grid = editorGrid(m_tarihGroup);
    QWidget *dates = grid->parentWidget();
    m_tarih = new QComboBox(dates);
    m_tarih->setObjectName(QStringLiteral("cxbredtTarih"));
    m_tarih->setToolTip(GetLangResText(230));
    // The items in the interface language; the presenter works with the
    // preset at the same position.
    for (int i = 0; i < ManualReadingPresenter::tarihPresets().size(); ++i)
        m_tarih->addItem(GetLangResText(static_cast<quint16>(225 + i)));
    m_basla = new QDateEdit(dates);
    m_basla->setObjectName(QStringLiteral("dxbrdtcmbBasla"));
    m_basla->setToolTip(GetLangResText(404));
    m_basla->setCalendarPopup(true);
    m_bit = new QDateEdit(dates);
    m_bit->setObjectName(QStringLiteral("dxbrdtcmbBit"));
    m_bit->setToolTip(GetLangResText(405));
    m_bit->setCalendarPopup(true);
    grid->addWidget(new QLabel(GetLangResText(230), dates), 0, 0);
    grid->addWidget(m_tarih, 0, 1);
    m_baslaLabel = new QLabel(GetLangResText(175), dates);
    m_bitLabel = new QLabel(GetLangResText(176), dates);
    grid->addWidget(m_baslaLabel, 1, 0);
    grid->addWidget(m_basla, 1, 1);
    grid->addWidget(m_bitLabel, 2, 0);
    grid->addWidget(m_bit, 2, 1);
    // Connected after the items are added: the first item moves the index from -1 to 0, which
    // would otherwise set the first preset on the presenter.
    connect(m_tarih, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // The preset is looked up by position, so the translated caption never reaches the
        // presenter.
        m_presenter.setTarihPreset(ManualReadingPresenter::tarihPresets().at(index));
        // A new preset can change the dates and whether they are shown, so both are read back.
        showDates();
    });
    // An edit of either date sends the pair as it now stands in the two choosers.
    const auto datesEdited = [this] { m_presenter.setDates(m_basla->date(), m_bit->date()); };
    connect(m_basla, &QDateEdit::dateChanged, this, datesEdited);
    connect(m_bit, &QDateEdit::dateChanged, this, datesEdited);
    // Both signals are already connected, but showDates blocks them while it fills the choosers.
    showDates();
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
    QToolBar *asim = ribbon.addGroup(tab, "BarManagerAsim", GetLangResText(231));
    QGridLayout *grid = editorGrid(asim);
    QWidget *editors = grid->parentWidget();
    m_asim = new QComboBox(editors);
    m_asim->setObjectName(QStringLiteral("dxbrAsim"));
    m_asim->addItems(ManualReadingPresenter::asimItems());
    m_asimDeger = new QSpinBox(editors);
    m_asimDeger->setObjectName(QStringLiteral("cxbrAsimDeger"));
    // The range comes before the value, because a new spin box ends at 99 and would cut a larger
    // value down to that.
    m_asimDeger->setRange(0, 999999);
    m_asimDeger->setValue(ManualReadingPresenter::kDefaultAsimDeger);
    grid->addWidget(new QLabel(GetLangResText(186), editors), 0, 0);
    grid->addWidget(m_asim, 0, 1);
    grid->addWidget(new QLabel(GetLangResText(235), editors), 1, 0);
    grid->addWidget(m_asimDeger, 1, 1);
    m_acGonder = addButton(asim, "acGonder", "dxBarLBtnAsim", GetLangResText(194), GetLangResText(455));
    // The kind and value are handed over before the send call, so it works with what the editors
    // show at the press.
    connect(m_acGonder, &QAction::triggered, &m_presenter, [this] {
        m_presenter.setAsim(m_asim->currentText(), m_asimDeger->value());
        m_presenter.acGonder();
    });
    buildKontakGroup(ribbon, tab);
}

void ManualReadingBar::buildKontakGroup(Ribbon &ribbon, int tab)
{
    QToolBar *kontak = ribbon.addGroup(tab, "BarManagerKontak", GetLangResText(166));
    QGridLayout *radios = editorGrid(kontak, "cxbarKontakChk");
    m_kontak = radios->parentWidget();
    radios->setVerticalSpacing(0);
    auto *group = new QButtonGroup(m_kontak);
    // Pairs each caption with the value the presenter uses; the array order is the order on
    // screen.
    const struct
    {
        quint16 caption;
        int value;
    } choices[] = {{232, 1}, {233, -1}, {234, 0}};
    int row = 0;
    for (const auto &choice : choices) {
        auto *button = new QRadioButton(GetLangResText(choice.caption), m_kontak);
        button->setProperty("kontakValue", choice.value);
        button->setChecked(choice.value == m_presenter.kontakChoice());
        // Ids are the value plus one, so 1, -1 and 0 become 2, 0 and 1. An id of -1 would not do,
        // as the button group takes it as a request to assign one itself.
        group->addButton(button, choice.value + 1);
        radios->addWidget(button, row++, 0);
    }
    // Undoes the shift: id 0 becomes -1. The signal comes from clicks, not from setChecked, so a
    // choice set by the presenter is not echoed back.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_presenter.setKontakChoice(id - 1); });
    // Finds the button by the value stored as its property. A value with no button leaves the
    // present choice as it is.
    connect(&m_presenter, &ManualReadingPresenter::kontakChoiceChanged, this, [this](int value) {
        const auto buttons = m_kontak->findChildren<QRadioButton *>();
        for (QRadioButton *button : buttons)
            if (button->property("kontakValue").toInt() == value)
                button->setChecked(true);
    });
    m_acKontakOku = addButton(kontak, "acKontakOku", "dxBarBtnKontakOku", GetLangResText(195));
    m_acKontakGonder = addButton(kontak, "acKontakGonder", "dxBarBtnKontakYaz", GetLangResText(196));
    connect(m_acKontakOku, &QAction::triggered, &m_presenter, [this] { m_presenter.acKontakOku(); });
    connect(m_acKontakGonder, &QAction::triggered, &m_presenter, [this] { m_presenter.acKontakGonder(); });
}

// Rebuilds the whole text on each toggle, in the order the boxes were created: with the first and
// third checked it is 101000000.
void ManualReadingBar::readList()
{
    QString value;
    for (QCheckBox *box : std::as_const(m_liste))
        value += box->isChecked() ? u'1' : u'0';
    m_presenter.setOkumaListesi(value);
}

// When the dates are hidden, the choosers keep their old content and nothing is read from the
// presenter.
void ManualReadingBar::showDates()
{
    const bool visible = m_presenter.datesVisible();
    for (QWidget *chooser : std::initializer_list<QWidget *>{m_baslaLabel, m_basla, m_bitLabel, m_bit})
        chooser->setVisible(visible);
    if (visible) {
        // Both are blocked before either is set. Otherwise setting the start would send the new
        // start together with the old end and overwrite the presenter's end date.
        const QSignalBlocker blockStart(m_basla);
        const QSignalBlocker blockEnd(m_bit);
        m_basla->setDate(m_presenter.basla());
        m_bit->setDate(m_presenter.bit());
    }
}

// Applies one state to both tabs: the start button and the reading list have their own flags, and
// the other controls switched here share one.
void ManualReadingBar::applyControls(const ManualReadingPresenter::ControlsState &state)
{
    m_acOku->setEnabled(state.oku);
    // Not selectable: no focus, no clicks.
    m_listWidget->setEnabled(state.oliste);
    // Disabling m_kontak also disables the radio buttons inside it, since Qt disables the children
    // of a disabled widget.
    for (QWidget *editor : std::initializer_list<QWidget *>{m_tarih, m_basla, m_bit, m_asim, m_asimDeger, m_kontak})
        editor->setEnabled(state.editors);
    for (QAction *action : {m_acGonder, m_acKontakOku, m_acKontakGonder})
        action->setEnabled(state.editors);
    // The same flag goes on to the connection editors, which this class does not reach directly.
    m_connection->setEditorsEnabled(state.editors);
}
