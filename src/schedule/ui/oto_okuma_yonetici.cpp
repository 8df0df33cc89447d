/*
 * Runs the manager window for reading groups: it shows groups and meters, edits a group's
 * schedule, reading list and output flags, and passes the buttons on to m_ops. ShowFor keeps a
 * single window and hands it the current manager at each call. Selecting a group sets
 * m_seciliGrupId, which the operations and the refresh then use. Button handlers run inside
 * guarded, mostly ending in refreshAll, and their report is written to the status bar last.
 * m_loading is the shared flag that keeps handlers quiet while code fills the fields.
 */
#include "schedule/ui/oto_okuma_yonetici.h"

#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/panels/group_editor_rules.h"
#include "schedule/ui/baglanti_sec_dialog.h"
#include "schedule/ui/chooser_table.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {

// Turns null by itself when the window is deleted, so the next ShowFor builds a new one.
QPointer<TfrmOtoOkumaYonetici> g_instance;

// Sets a flag for the time of a scope.
class LoadingScope
{
public:
    // The former value is kept and not simply cleared at the end, so scopes can nest: an inner
    // scope finds true and puts back true, and the flag falls to false only when the outer one
    // ends. The destructor also runs when an exception leaves the scope.
    explicit LoadingScope(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~LoadingScope() { m_flag = m_was; }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool &m_flag;
    bool m_was;
};


} // namespace

// Connection and hooks are used only when the window is built. A call that finds the window alive
// renews just the manager and the cron, then brings the window to the front.
TfrmOtoOkumaYonetici *TfrmOtoOkumaYonetici::ShowFor(TOtoOkumaManager *AManager, TmaxCron *ACron,
                                                    DmConnection *connection, Hooks hooks)
{
    if (!g_instance) {
        g_instance = new TfrmOtoOkumaYonetici(connection, std::move(hooks));
        // The open manager window must not keep the application running once the other windows are
        // closed.
        g_instance->setAttribute(Qt::WA_QuitOnClose, false);
        // The window has no parent that would delete it, so the end of the application does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_instance.data(), &QObject::deleteLater);
    }
    // The constructor starts m_ops without a manager, so this must come before the refreshes
    // below.
    g_instance->m_ops.setManager(AManager, ACron);
    g_instance->RefreshGroupGrid();
    g_instance->ApplyIntervalRules();
    g_instance->UpdateStatusBar();
    g_instance->showNormal();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

TfrmOtoOkumaYonetici *TfrmOtoOkumaYonetici::instance()
{
    return g_instance;
}

TfrmOtoOkumaYonetici::TfrmOtoOkumaYonetici(DmConnection *connection, Hooks hooks)
    : QWidget(nullptr, Qt::Window), m_ops(nullptr, nullptr, connection, *this), m_hooks(std::move(hooks)),
      m_groupsModel(new ChooserRowsModel({}, this)), m_metersModel(new ChooserRowsModel({}, this))
{
    m_groupsModel->setHeaders({GetLangResText(19), GetLangResText(20), GetLangResText(21), GetLangResText(22),
                               GetLangResText(23), GetLangResText(24)});
    m_metersModel->setHeaders({QStringLiteral("ID"), GetLangResText(28), QStringLiteral("Açiklama"),
                               GetLangResText(32), QStringLiteral("Auto")});
    // The connections below need the widgets, and the group table needs its model by then, because
    // selectionModel() belongs to the model that is set.
    buildLayout();
    applyLanguage();

    connect(m_groupsTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const QModelIndex current = m_groupsTable->currentIndex();
        // The table's row is used directly as a row of m_groupsModel, so putting a sorting or
        // filtering proxy between them would require mapping it first. With no current row the id
        // becomes -1, and meters and details are loaded for that.
        m_seciliGrupId = current.isValid() ? m_groupsModel->keyOfRow(current.row()) : -1;
        LoadGroupMeters(m_seciliGrupId);
        LoadSelectedGroupDetails();
        UpdateStatusBar();
    });
    connect(m_cmbCronHazir, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_loading)
            return;
        // A preset without a text leaves the expression as it stands.
        const QString text = CronPresetText(index);
        if (!text.isEmpty()) {
            m_edtCronExpr->setText(text);
            // The text written back selects its first preset (a second daily
            // item gives way to the first), also when it did not change.
            SyncCronPresetFromEdit();
        }
        // The combo box is asked again instead of using the index received, because the
        // synchronisation above may have moved it to another item.
        setCronEditEditable(cronPresetEditable(m_cmbCronHazir->currentIndex()));
        ApplyIntervalRules();
    });
    // textChanged also fires for setText, so an expression written by a preset passes through here
    // as well as one typed by hand. Code that fills the field without wanting this has to set
    // m_loading.
    connect(m_edtCronExpr, &QLineEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        SyncCronPresetFromEdit();
        m_edtOkumaStr->setText(ReadingListFromChecks());
        ApplyIntervalRules();
    });
    for (QCheckBox *box : m_chkOL) {
        // clicked comes from the operator and not from setChecked, unlike the combo boxes'
        // currentIndexChanged, which also fires when code changes the index.
        connect(box, &QCheckBox::clicked, this, [this] {
            if (m_loading)
                return;
            m_edtOkumaStr->setText(ReadingListFromChecks());
            ApplyIntervalRules();
        });
    }
    connect(m_cmbTarihSec, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            m_statusText->setText(GetLangResText(89) + m_cmbTarihSec->currentText());
    });
    connect(m_chkEnabled, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_loading)
            guarded([&] {
                // Here the last argument is false and just the group grid is refilled; the two
                // buttons for the same switch pass true and refresh the whole window.
                if (m_ops.setEnabled(m_seciliGrupId, on, false))
                    RefreshGroupGrid();
            });
    });
    for (QCheckBox *box : {m_chkExcelKaydet, m_chkExcelGoster, m_chkVTKaydet, m_chkHamVeriKaydet, m_chkEkrandaGoster}) {
        connect(box, &QCheckBox::clicked, this, [this] {
            if (m_loading)
                return;
            guarded([&] {
                // The operation returns the flags as they now stand, and the excelGoster box
                // follows those rather than the click. It can be clicked only while excelKaydet is
                // on.
                const GroupOutputFlags stored = m_ops.setOutputFlags(m_seciliGrupId, outputFlags());
                LoadingScope loading(m_loading);
                m_chkExcelGoster->setChecked(stored.excelGoster);
                m_chkExcelGoster->setEnabled(stored.excelKaydet);
            });
        });
    }

    // Ties a button, found by its name, to an operation. The old report is cleared first, so one
    // from an earlier click cannot reappear after an operation that reports nothing. The operation
    // is captured by value because it has to outlive this call.
    const auto onClick = [this](const char *name, std::function<void()> operation) {
        connect(button(name), &QPushButton::clicked, this, [this, operation] {
            m_operationStatus.clear();
            guarded(operation);
            // The operation's report is the last word in the status bar, after
            // the refresh's counts.
            if (!m_operationStatus.isEmpty())
                m_statusText->setText(m_operationStatus);
        });
    };
    onClick("btnYeniGrupEkle", [this] {
        // No value means that no group was made, and the selection then stays where it was.
        const std::optional<int> created = m_ops.newGroup(m_edtCronExpr->text(), ReadingListFromChecks());
        if (created)
            selectGroup(*created);
    });
    onClick("btnGrupSil", [this] {
        if (m_ops.deleteGroup(m_seciliGrupId))
            selectGroup(-1);
    });
    onClick("btnSayacEkle", [this] {
        if (m_ops.addMeter(m_seciliGrupId))
            refreshAll();
    });
    onClick("btnSayacKaldir", [this] {
        // Works on the focused row of the meter grid, not on the selected group as the
        // neighbouring buttons do.
        if (m_ops.removeMeter(FocusedMeterId()))
            refreshAll();
    });
    onClick("btnCronUygula", [this] {
        if (m_ops.applySchedule(m_seciliGrupId, scheduleInput()))
            refreshAll();
    });
    onClick("btnGrupOzet", [this] {
        if (m_ops.applyAll(m_seciliGrupId, scheduleInput(), m_chkEnabled->isChecked(), ReadingListFromChecks()))
            refreshAll();
    });
    onClick("btnOkumaUygula",
            [this] {
        if (m_ops.assignReadingList(m_seciliGrupId, ReadingListFromChecks()))
            refreshAll();
    });
    onClick("btnGrupAktif", [this] {
        if (m_ops.setEnabled(m_seciliGrupId, true, true))
            refreshAll();
    });
    onClick("btnGrupPasif", [this] {
        if (m_ops.setEnabled(m_seciliGrupId, false, true))
            refreshAll();
    });
    onClick("btnTumBaslat", [this] {
        // Starting gives no result to test, so the window is refreshed in any case; stopping
        // refreshes it only when the operation returns true.
        m_ops.startAll();
        refreshAll();
    });
    onClick("btnTumDurdur", [this] {
        if (m_ops.stopAll())
            refreshAll();
    });
    onClick("btnGrupBaslat", [this] {
        m_ops.startGroup(m_seciliGrupId);
        refreshAll();
    });
    onClick("btnGrupDurdur", [this] {
        if (m_ops.stopGroup(m_seciliGrupId))
            refreshAll();
    });
    onClick("btnDumpLog", [this] {
        // The manager may be null, as it is until ShowFor sets one; then the click does nothing.
        if (m_ops.manager())
            showMessage(m_ops.dumpText());
    });

    // No selection signal has arrived yet, so details and status bar get their first content here.
    LoadSelectedGroupDetails();
    UpdateStatusBar();
}

TfrmOtoOkumaYonetici::~TfrmOtoOkumaYonetici() = default;

// Keeps exceptions from passing through Qt's signal delivery, which does not support them, and
// shows their text instead. What follows the throwing call inside the operation is skipped, often
// the refresh too, so the grids then keep their former content. Types not derived from
// std::exception are not caught.
void TfrmOtoOkumaYonetici::guarded(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &error) {
        showMessage(QString::fromUtf8(error.what()));
    }
}

void TfrmOtoOkumaYonetici::RefreshAfterExternalChange()
{
    refreshAll();
}

// m_seciliGrupId is read after the group grid is refilled, so if the refill moves the selection,
// meters and details follow it. The status bar comes last and replaces the text there, which is
// why button reports are written again afterwards.
void TfrmOtoOkumaYonetici::refreshAll()
{
    RefreshGroupGrid();
    LoadGroupMeters(m_seciliGrupId);
    LoadSelectedGroupDetails();
    UpdateStatusBar();
}

void TfrmOtoOkumaYonetici::selectGroup(int grupId)
{
    // Set before the refresh, which reads the id to load meters and details.
    m_seciliGrupId = grupId;
    refreshAll();
}

bool TfrmOtoOkumaYonetici::chooseConnection(const std::vector<TBaglantiInfo> &rows, QString &bagKey)
{
    // A set override answers in place of the dialog, so no window opens; the delete question and
    // the meter number work the same way.
    if (connectionChooserOverride)
        return connectionChooserOverride(rows, bagKey);
    return TfrmBaglantiSec::Execute(this, rows, bagKey);
}

bool TfrmOtoOkumaYonetici::confirmDeleteGroup()
{
    if (confirmDeleteOverride)
        return confirmDeleteOverride();
    return QMessageBox::warning(this,
                                langPick(QStringLiteral("Grubu Sil"), QStringLiteral("Delete Group"),
                                         QStringLiteral("Gruppe löschen")),
                                langPick(QStringLiteral("Grubu silmek istediğinizden emin misiniz?"),
                                         QStringLiteral("Are you sure you want to delete this group?"),
                                         QStringLiteral("Möchten Sie diese Gruppe wirklich löschen?")),
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> TfrmOtoOkumaYonetici::askMeterNumber(const QString &caption, const QString &prompt,
                                                            const QString &initial)
{
    if (meterNumberOverride)
        return meterNumberOverride(prompt);
    bool ok = false;
    const QString answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, initial, &ok);
    // A cancelled dialog gives no value, while OK on an empty field gives an empty text, so the
    // caller can tell the two apart.
    return ok ? std::optional<QString>(answer) : std::nullopt;
}

bool TfrmOtoOkumaYonetici::confirmRemoveMeter(const QString &question)
{
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TfrmOtoOkumaYonetici::showMessage(const QString &text)
{
    // Returns while the box is still open, unlike the questions above, so the calling operation
    // goes on behind it.
    showChooserMessage(this, text);
}

void TfrmOtoOkumaYonetici::showStatus(const QString &text)
{
    // Kept besides the label because a refresh overwrites the label; the button handler writes
    // this copy back at the end.
    m_operationStatus = text;
    m_statusText->setText(text);
}

QString TfrmOtoOkumaYonetici::statusText() const
{
    return m_statusText->text();
}

void TfrmOtoOkumaYonetici::postRecentReadings()
{
    // The change stays whatever becomes of the post.
    try {
        if (m_hooks.postRecentReadings)
            m_hooks.postRecentReadings();
    } catch (const std::exception &) {
    }
}

void TfrmOtoOkumaYonetici::refreshMainWindow()
{
    // An exception from this hook goes on to the caller, whereas postRecentReadings swallows it.
    if (m_hooks.refreshMainWindow)
        m_hooks.refreshMainWindow();
}
