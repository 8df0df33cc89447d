/*
 * Lays out the scenario window and carries data between its widgets and a
 * ScenarioManagerPresenter, which holds the state. Most commands go through guarded, which runs
 * the action and then refills the grids and editors from the presenter. Typed settings travel the
 * other way in pushEditors, which has to run before a step that saves or reloads them. While the
 * editors are being filled, m_filling keeps the reading boxes from reporting the change as the
 * user's.
 */
#include "delivery/ui/scenarios/scenario_manager_window.h"

#include "delivery/ui/scenarios/scenario_notification_tab.h"
#include "delivery/ui/scenarios/scenario_table_models.h"
#include "delivery/ui/scenarios/scenario_window_guard.h"
#include "platform/ui/header_fit.h"
#include "platform/ui/screen_fit.h"
#include "schedule/scenarios/scenario_window_tables.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "util/lang_res.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Puts a space on each side of a resource text, for use as a group box title.
QString framed(quint16 text)
{
    return u' ' + GetLangResText(text) + u' ';
}

// The view is created without a parent and gets one when its group box layout takes it in. The
// model stays owned by the window, since setModel does not take ownership.
QTableView *gridView(QAbstractItemModel *model, QAbstractItemView::SelectionMode mode)
{
    auto *view = new QTableView;
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(mode);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->setWordWrap(false); // a value too long for its cell ends in "…" on its one line
    return view;
}

} // namespace

ScenarioManagerWindow::ScenarioManagerWindow(TSenaryoManager &manager, Services services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_services(std::move(services))
{
    ScenarioManagerPresenter::Hooks hooks = m_services.presenterHooks;
    // A message hook given by the caller wins; without one, messages open a box over this window.
    // The status and refresh hooks below are set in either case.
    if (!hooks.message)
        hooks.message = [this](const QString &text) { showMessage(text); };
    // The label is looked up when the hook is called, and it is created near the end of this
    // constructor, so no status may be reported before then.
    hooks.status = [this](const QString &text) { m_status->setText(text); };
    hooks.refreshMainWindow = m_services.refreshMainWindow;
    m_presenter = std::make_unique<ScenarioManagerPresenter>(manager, hooks);
    setWindowTitle(GetLangResText(207));

    auto *top = new QHBoxLayout;
    auto *btnNew = new QPushButton(GetLangResText(207));
    auto *btnDelete = new QPushButton(GetLangResText(11));
    auto *btnStartAll = new QPushButton(GetLangResText(15));
    auto *btnStopAll = new QPushButton(GetLangResText(16));
    for (QPushButton *button : {btnNew, btnDelete, btnStartAll, btnStopAll})
        top->addWidget(button);
    top->addStretch();
    btnNew->setObjectName(QStringLiteral("btnYeniSenaryo"));
    btnDelete->setObjectName(QStringLiteral("btnSenaryoSil"));
    btnStartAll->setObjectName(QStringLiteral("btnTumBaslat"));
    btnStopAll->setObjectName(QStringLiteral("btnTumDurdur"));

    // The three models read from the presenter by reference, so it has to be created before them.
    m_scenarioModel = new ScenarioGridModel(*m_presenter, this);
    m_meterModel = new ScenarioMeterModel(*m_presenter, this);
    m_ruleModel = new ScenarioRuleModel(*m_presenter, this);
    m_scenarioView = gridView(m_scenarioModel, QAbstractItemView::SingleSelection);
    // Several meters can be selected at once, which onRemoveMeters uses to remove them in one
    // call; scenarios are handled one at a time.
    m_meterView = gridView(m_meterModel, QAbstractItemView::ExtendedSelection);
    m_scenarioView->setObjectName(QStringLiteral("cxTVSenaryolar"));
    m_meterView->setObjectName(QStringLiteral("cxTVSayaclar"));
    // Overrides the stretch mode for these columns, and the others share the width that is left. A
    // per-column mode needs the column to exist, so it can be set only after gridView has attached
    // the model.
    for (int column : {0, 3, 4})
        m_scenarioView->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    fitHeaderCaptions(m_scenarioView);
    fitHeaderCaptions(m_meterView);

    auto *gbScenarios = new QGroupBox(framed(200));
    (new QVBoxLayout(gbScenarios))->addWidget(m_scenarioView);

    auto *gbMeters = new QGroupBox(framed(27));
    auto *meterLayout = new QVBoxLayout(gbMeters);
    meterLayout->addWidget(m_meterView);
    auto *meterButtons = new QHBoxLayout;
    auto *btnAddConnection = new QPushButton(GetLangResText(25) + QStringLiteral(" (") + GetLangResText(96) + u')');
    // onAddByConnection calls both services without testing them, and calling an empty
    // std::function throws, so the button is enabled only when both are given.
    btnAddConnection->setEnabled(m_services.connectionGroups && m_services.chooseConnection);
    meterButtons->addWidget(btnAddConnection);
    connect(btnAddConnection, &QPushButton::clicked, this, [this] { guarded([this] { onAddByConnection(); }); });
    auto *btnAddOne = new QPushButton(GetLangResText(25));
    auto *btnRemove = new QPushButton(GetLangResText(26));
    // The same rule for chooseMeters, which the click handler calls untested.
    btnAddOne->setEnabled(bool(m_services.chooseMeters));
    btnAddConnection->setObjectName(QStringLiteral("btnSayacEkle"));
    btnAddOne->setObjectName(QStringLiteral("btnSayacTekEkle"));
    btnRemove->setObjectName(QStringLiteral("btnSayacKaldir"));
    meterButtons->addWidget(btnAddOne);
    meterButtons->addWidget(btnRemove);
    meterButtons->addStretch();
    meterLayout->addLayout(meterButtons);

    m_outputs = new QTabWidget;
    m_outputs->setObjectName(QStringLiteral("pcCiktilar"));
    auto *rulesView = new QTableView;
    rulesView->setObjectName(QStringLiteral("cxTVKurallar"));
    rulesView->setModel(m_ruleModel);
    // Errors that the rule model reports through its sink are shown over this window.
    m_ruleModel->setErrorSink([this](const QString &text) { showScenarioWindowError(this, text); });
    rulesView->verticalHeader()->hide();
    rulesView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    elideHeaderCaptions(rulesView->horizontalHeader());
    m_notifications = new ScenarioNotificationTab(*m_presenter);
    m_notifications->setStatusSink([this](const QString &text) { m_status->setText(text); });
    // The order of the tabs is relied on elsewhere: applySavedDataOnly disables page 0, the rules,
    // and switches to page 1, the notifications.
    m_outputs->addTab(rulesView, GetLangResText(260));
    m_outputs->addTab(m_notifications, GetLangResText(273));
    m_outputs->setCurrentIndex(1);

    auto *bottom = new QWidget;
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    // buildSettings and buildReadingList also set the member pointers that reloadEditors fills, so
    // both must have run before the first reload. Only the outputs stretch; the other two keep to
    // their own width.
    bottomLayout->addWidget(buildSettings());
    bottomLayout->addWidget(buildReadingList());
    bottomLayout->addWidget(m_outputs, 1);

    // The settings, the reading list and the outputs scroll when the screen
    // is too small to show them whole.
    auto *bottomArea = new QScrollArea;
    bottomArea->setObjectName(QStringLiteral("sbAyarlar"));
    // Lets the content grow with the area; scroll bars appear once the area is smaller than the
    // content's minimum size.
    bottomArea->setWidgetResizable(true);
    bottomArea->setFrameShape(QFrame::NoFrame);
    bottomArea->setWidget(bottom);
    auto *right = new QSplitter(Qt::Vertical);
    right->addWidget(gbMeters);
    right->addWidget(bottomArea);
    right->setSizes({190, 710});
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(gbScenarios);
    split->addWidget(right);
    split->setSizes({330, 1310});

    m_status = new QLabel;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);
    fitToScreen(this, QSize(1760, 940));

    connect(btnNew, &QPushButton::clicked, this, [this] { guarded([this] { onNewScenario(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { guarded([this] { onDeleteScenario(); }); });
    connect(btnStartAll, &QPushButton::clicked, this, [this] { guarded([this] { m_presenter->startAll(); }); });
    connect(btnStopAll, &QPushButton::clicked, this, [this] { guarded([this] { m_presenter->stopAll(); }); });
    // Without a selected scenario the picker is not opened, as the chosen meters would have
    // nowhere to go. An empty choice counts as a cancel and leaves the scenario as it is.
    connect(btnAddOne, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (!m_presenter->selectedScenario()) {
                m_presenter->addMeters({}); // says what is missing
                return;
            }
            const QList<int> chosen = m_services.chooseMeters();
            if (!chosen.isEmpty())
                m_presenter->addMeters(chosen);
        });
    });
    connect(btnRemove, &QPushButton::clicked, this, [this] { guarded([this] { onRemoveMeters(); }); });
    // Not wrapped in guarded here, because onScenarioClicked first decides whether there is
    // anything to do.
    connect(m_scenarioView, &QTableView::clicked, this, [this] { onScenarioClicked(); });
}

ScenarioManagerWindow::~ScenarioManagerWindow() = default;

QWidget *ScenarioManagerWindow::buildSettings()
{
    auto *box = new QGroupBox(framed(266));
    box->setMaximumWidth(320);
    auto *form = new QFormLayout(box);
    // Narrow enough to leave the outputs their width at 1280 pixels: a field
    // goes below its label where both do not fit side by side.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_name = new QLineEdit;
    m_cron = new QLineEdit;
    m_preset = new QComboBox;
    // An item's position is the preset's index, which choosePreset receives and presetIndex
    // selects, so the box must keep the order of the preset table. The date box below follows the
    // same rule for dateIndex.
    for (int i = 0; i < kScenarioCronPresetCount; ++i)
        m_preset->addItem(GetLangResText(scenarioCronPreset(i).captionText));
    m_date = new QComboBox;
    for (int i = 0; i < kScenarioDateChoiceCount; ++i)
        m_date->addItem(GetLangResText(scenarioDateChoice(i).captionText));
    // Sizes both boxes for 16 characters instead of their longest item, so a long caption cannot
    // push the form past its 320 pixels.
    for (QComboBox *combo : {m_preset, m_date}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(16);
    }
    m_enabled = new QCheckBox(GetLangResText(270));
    m_savedDataOnly = new QCheckBox(QStringLiteral("Sadece Kayıtlı Verileri Gönder "));
    m_description = new QLineEdit;
    auto *save = new QPushButton(GetLangResText(272));
    m_name->setObjectName(QStringLiteral("edtSenaryoAd"));
    m_cron->setObjectName(QStringLiteral("edtCronExpr"));
    m_preset->setObjectName(QStringLiteral("cmbCronHazir"));
    m_date->setObjectName(QStringLiteral("cmbTarihSec"));
    m_enabled->setObjectName(QStringLiteral("chkEnabled"));
    m_savedDataOnly->setObjectName(QStringLiteral("chkSavedDataOnly"));
    m_description->setObjectName(QStringLiteral("edtAciklama"));
    save->setObjectName(QStringLiteral("btnKaydet"));
    form->addRow(GetLangResText(267), m_name);
    form->addRow(GetLangResText(268), m_cron);
    form->addRow(QString(), m_preset);
    form->addRow(GetLangResText(269), m_date);
    form->addRow(m_enabled);
    form->addRow(m_savedDataOnly);
    form->addRow(GetLangResText(271), m_description);
    form->addRow(save);

    // activated fires only for a choice by the user, so setCurrentIndex in reloadEditors does not
    // come back here. The typed text is pushed first because reloadEditors overwrites the fields
    // with the presenter's values; without that, a name typed just before choosing a preset would
    // be lost.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        pushEditors();
        m_presenter->choosePreset(index);
        reloadEditors();
    });
    // clicked, unlike toggled, does not fire on setChecked, so filling the editors never calls the
    // presenter from here. The choice is passed on at once and is not part of pushEditors.
    connect(m_savedDataOnly, &QCheckBox::clicked, this, [this](bool on) {
        guarded([this, on] { m_presenter->setSavedDataOnly(on); });
    });
    // saveSettings takes no values of its own, so the widgets have to be pushed to the presenter
    // first.
    connect(save, &QPushButton::clicked, this, [this] {
        guarded([this] {
            pushEditors();
            m_presenter->saveSettings();
        });
    });
    return box;
}

QWidget *ScenarioManagerWindow::buildReadingList()
{
    auto *box = new QGroupBox(GetLangResText(42));
    auto *layout = new QVBoxLayout(box);
    for (int i = 0; i < kScenarioReadingKindCount; ++i) {
        // The first nine captions are texts 44 to 52: box 0 takes 44 and box 8 takes 52. Later
        // kinds use their plain names and stay hidden, but they still exist, so that index i means
        // the same kind here and in readingChecks.
        m_readings[i] = new QCheckBox(i < 9 ? GetLangResText(quint16(44 + i)) : scenarioReadingKindNames().at(i));
        m_readings[i]->setObjectName(QStringLiteral("chkOL%1").arg(i));
        m_readings[i]->setVisible(i < 9);
        layout->addWidget(m_readings[i]);
        // toggled also fires when reloadEditors calls setChecked, hence the m_filling test. A
        // change by the user goes straight to the presenter, and the rule grid is then reloaded to
        // match.
        connect(m_readings[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_filling)
                return;
            m_presenter->setReadingCheck(i, on);
            m_ruleModel->reload();
        });
    }
    m_webPostRowData = new QCheckBox(QStringLiteral("WebeGönder"));
    m_webPostRowData->setObjectName(QStringLiteral("chkWebPostRowData"));
    layout->addWidget(m_webPostRowData);
    layout->addStretch();
    // Kept so that applySavedDataOnly can disable the whole group, including the row data box.
    m_readingGroup = box;
    return box;
}

// Loads the data before the window appears. A minimized window needs showNormal, because show()
// alone would leave it minimized; raise and activateWindow then bring a window that is already
// open to the front.
void ScenarioManagerWindow::showFor(int focusId)
{
    guarded([this, focusId] { m_presenter->show(focusId); });
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void ScenarioManagerWindow::reloadAll()
{
    // The scenario rows are reloaded before the selection is set, since focusedRow refers to the
    // new rows. A negative row selects nothing, and selectRow emits no clicked signal, so
    // onScenarioClicked is not triggered.
    m_scenarioModel->reload();
    const int row = m_presenter->focusedRow();
    if (row >= 0)
        m_scenarioView->selectRow(row);
    m_meterModel->reload();
    m_ruleModel->reload();
    reloadEditors();
    reloadNotifications();
}

void ScenarioManagerWindow::reloadEditors()
{
    // e refers to the presenter's own data. Without the flag, each setChecked on a reading box
    // could call setReadingCheck and change that data while it is still being read.
    m_filling = true;
    const ScenarioEditors &e = m_presenter->editors();
    m_name->setText(e.name);
    m_cron->setText(e.cron);
    m_cron->setReadOnly(e.cronReadOnly);
    m_cron->setBackgroundRole(e.cronReadOnly ? QPalette::Button : QPalette::Base);
    m_preset->setCurrentIndex(e.presetIndex);
    m_date->setCurrentIndex(e.dateIndex);
    m_enabled->setChecked(e.enabled);
    m_savedDataOnly->setChecked(e.savedDataOnly);
    m_description->setText(e.description);
    m_webPostRowData->setChecked(e.webPostRowData);
    // One character per reading kind, where '1' means checked: a value starting "101" checks boxes
    // 0 and 2 and clears box 1. The text must hold at least kScenarioReadingKindCount characters,
    // as at() does no bounds handling.
    for (int i = 0; i < kScenarioReadingKindCount; ++i)
        m_readings[i]->setChecked(e.readingChecks.at(i) == u'1');
    // A text longer than its edit shows from its start.
    for (QLineEdit *edit : {m_name, m_cron, m_description})
        edit->setCursorPosition(0);
    m_filling = false;
    applySavedDataOnly();
}

// Starts from a copy of the presenter's editors, so values not read from widgets here, such as the
// preset index, the reading checks and the saved-data-only flag, keep what the presenter holds.
void ScenarioManagerWindow::pushEditors()
{
    ScenarioEditors e = m_presenter->editors();
    e.name = m_name->text();
    e.cron = m_cron->text();
    e.dateIndex = m_date->currentIndex();
    e.enabled = m_enabled->isChecked();
    e.description = m_description->text();
    e.webPostRowData = m_webPostRowData->isChecked();
    m_presenter->editSettings(e);
}

// With the flag on, the reading list, the date, the rules page and the e-mail page are disabled,
// and the bulk page is brought forward so that the user is not left on a disabled one. With it off
// they are enabled again, but the current tab stays.
void ScenarioManagerWindow::applySavedDataOnly()
{
    const bool on = m_presenter->editors().savedDataOnly;
    m_readingGroup->setEnabled(!on);
    m_date->setEnabled(!on);
    m_outputs->widget(0)->setEnabled(!on);
    m_notifications->setEmailPageEnabled(!on);
    if (on) {
        m_outputs->setCurrentIndex(1);
        m_notifications->showBulkPage();
    }
}

void ScenarioManagerWindow::onScenarioClicked()
{
    const QModelIndex index = m_scenarioView->currentIndex();
    if (!index.isValid())
        return;
    const int id = m_presenter->scenarioRows().at(index.row()).id;
    // A click on the scenario already selected does nothing. Going through guarded would reload
    // the editors and wipe text that has been typed but not saved.
    if (id != m_presenter->selectedId())
        guarded([this, id] { m_presenter->focusScenario(id); });
}

void ScenarioManagerWindow::onNewScenario()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Yeni Senaryo"), QStringLiteral("Senaryo adını girin:"),
                                               QLineEdit::Normal, QStringLiteral("Yeni Senaryo"), &ok);
    // Cancel creates nothing, but OK on an empty field still passes an empty name to newScenario.
    if (ok)
        m_presenter->newScenario(name);
}

void ScenarioManagerWindow::onDeleteScenario()
{
    const TSenaryo *s = m_presenter->selectedScenario();
    if (!s) {
        m_presenter->deleteSelected(); // says what is missing
        return;
    }
    // Cancel is the default button, so pressing Enter does not delete. The scenario is used only
    // for its name, before deleteSelected runs, and must not be touched afterwards.
    const auto answer = QMessageBox::warning(
        this, QStringLiteral("Senaryo Sil"),
        QStringLiteral("\"%1\" senaryosunu silmek istediğinizden emin misiniz?").arg(s->Ad()),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    m_presenter->deleteSelected();
}

void ScenarioManagerWindow::onRemoveMeters()
{
    // Rows are turned into meter ids before anything is removed, as removal shifts row numbers:
    // with rows 1 and 3 selected, row 3 would become row 2 once row 1 is gone.
    QList<int> ids;
    const QModelIndexList rows = m_meterView->selectionModel()->selectedRows();
    for (const QModelIndex &row : rows)
        ids << m_presenter->meterRows().at(row.row()).meterId;
    // With no full row selected, the current row stands in; with neither, the presenter receives
    // an empty list.
    if (ids.isEmpty() && m_meterView->currentIndex().isValid())
        ids << m_presenter->meterRows().at(m_meterView->currentIndex().row()).meterId;
    m_presenter->removeMeters(ids);
}

// Turns the meter groups into choices, lets the service pick one and hands its key to the
// presenter. An empty key means that nothing was picked.
void ScenarioManagerWindow::onAddByConnection()
{
    if (!m_presenter->selectedScenario()) {
        m_presenter->addMetersByConnection(QString()); // says what is missing
        return;
    }
    const QList<ScenarioConnectionGroup> groups = m_services.connectionGroups();
    if (groups.isEmpty()) {
        showMessage(QStringLiteral("Veritabanında sayaç kaydı bulunamadı."));
        return;
    }
    QList<ScenarioConnectionChoice> choices;
    for (const ScenarioConnectionGroup &group : groups)
        choices << scenarioConnectionChoice(group);
    const QString key = m_services.chooseConnection(choices);
    if (key.isEmpty())
        return;
    m_presenter->addMetersByConnection(key);
}

// The report list is fetched anew on each reload; without a reports service the tab gets an empty
// list.
void ScenarioManagerWindow::reloadNotifications()
{
    m_notifications->reload(m_services.reports ? m_services.reports() : QList<ScenarioReportItem>{});
}

// The reload is a second call and not part of the action, so an action that stops halfway cannot
// skip it. Since it overwrites the editors, an action that needs typed values has to call
// pushEditors itself.
void ScenarioManagerWindow::guarded(const std::function<void()> &action)
{
    // After a failure too, the grids and editors show what the presenter holds.
    runScenarioWindowAction(this, action);
    runScenarioWindowAction(this, [this] { reloadAll(); });
}

// Serves as the default message hook and is also called directly by onAddByConnection.
void ScenarioManagerWindow::showMessage(const QString &text)
{
    QMessageBox::information(this, windowTitle(), text);
}
