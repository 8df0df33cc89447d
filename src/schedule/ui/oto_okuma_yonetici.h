#pragma once

#include "schedule/panels/group_manager_operations.h"
#include "schedule/panels/group_manager_ui.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class ChooserRowsModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QWidget;

// The status bar's text: text 88 with the number of groups, of their meters
// and the selected group's id; without a selected group (a negative id) its
// id shows as "-".
QString groupManagerStatusText(int groups, int meters, int selectedId);

// The group manager window: the groups, the meters of the selected group's
// connection, and the editors of its schedule, reading list, date choice and
// output options. The logic is in GroupManagerOperations and the editing
// rules; the window shows and forwards. One instance, modeless, with its own
// taskbar button. Window thread only.
class TfrmOtoOkumaYonetici final : public QWidget, private GroupManagerUi
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOtoOkumaYonetici)

public:
    struct Hooks
    {
        // `RefreshOtoGrupList` and `UpdateOtoButtons` of the main window.
        std::function<void()> refreshMainWindow;
        // `PostRecentReadingsAsync`; must not throw.
        std::function<void()> postRecentReadings;
    };

    // Opens or brings up the one instance.
    static TfrmOtoOkumaYonetici *ShowFor(TOtoOkumaManager *AManager, TmaxCron *ACron, DmConnection *connection,
                                         Hooks hooks);
    // The instance, none before the first ShowFor.
    static TfrmOtoOkumaYonetici *instance();

    TfrmOtoOkumaYonetici(DmConnection *connection, Hooks hooks);
    ~TfrmOtoOkumaYonetici() override;

    // Re-reads everything the window shows.
    void RefreshAfterExternalChange();
    GroupManagerOperations &operations() { return m_ops; }
    int selectedGroupId() const { return m_seciliGrupId; }
    void selectGroup(int grupId);
    // For tests: the dialogs the operations open answer from here when set.
    std::function<bool(const std::vector<TBaglantiInfo> &, QString &)> connectionChooserOverride;
    std::function<bool()> confirmDeleteOverride;
    std::function<std::optional<QString>(const QString &prompt)> meterNumberOverride;

    QLineEdit *cronEdit() const { return m_edtCronExpr; }
    QComboBox *presetList() const { return m_cmbCronHazir; }
    QLabel *ruleLabel() const { return m_lblKuralBilgi; }
    QLineEdit *readingCode() const { return m_edtOkumaStr; }
    QTableView *groupsTable() const { return m_groupsTable; }
    QTableView *metersTable() const { return m_metersTable; }
    QString statusText() const;
    QPushButton *button(const char *objectName) const;

private:
    bool chooseConnection(const std::vector<TBaglantiInfo> &rows, QString &bagKey) override;
    bool confirmDeleteGroup() override;
    std::optional<QString> askMeterNumber(const QString &caption, const QString &prompt,
                                          const QString &initial) override;
    bool confirmRemoveMeter(const QString &question) override;
    void showMessage(const QString &text) override;
    void showStatus(const QString &text) override;
    void postRecentReadings() override;
    void refreshMainWindow() override;

    void buildLayout();
    void applyLanguage();
    // Runs a button's operation; a failure ends in one message box.
    void guarded(const std::function<void()> &operation);
    void refreshAll();
    void RefreshGroupGrid();
    void LoadGroupMeters(int grupId);
    void LoadSelectedGroupDetails();
    void UpdateStatusBar();
    void UpdateButtons();
    void ApplyIntervalRules();
    void ApplyReadingListToChecks(const QString &list);
    QString ReadingListFromChecks() const;
    void SyncCronPresetFromEdit();
    void setCronEditEditable(bool editable);
    GroupScheduleInput scheduleInput() const;
    GroupOutputFlags outputFlags() const;
    int FocusedMeterId() const;

    GroupManagerOperations m_ops;
    Hooks m_hooks;
    int m_seciliGrupId = -1;
    bool m_loading = false;
    // What the running button's operation reported in the status bar.
    QString m_operationStatus;

    ChooserRowsModel *m_groupsModel;
    ChooserRowsModel *m_metersModel;
    QTableView *m_groupsTable = nullptr;
    QTableView *m_metersTable = nullptr;
    QLabel *m_lblSeciliGrup = nullptr;
    QLineEdit *m_edtCronExpr = nullptr;
    QComboBox *m_cmbCronHazir = nullptr;
    QCheckBox *m_chkEnabled = nullptr;
    QLabel *m_lblKuralBilgi = nullptr;
    std::array<QCheckBox *, 12> m_chkOL{};
    QLineEdit *m_edtOkumaStr = nullptr;
    QPlainTextEdit *m_mmoOzet = nullptr;
    QCheckBox *m_chkExcelKaydet = nullptr;
    QCheckBox *m_chkExcelGoster = nullptr;
    QCheckBox *m_chkVTKaydet = nullptr;
    QCheckBox *m_chkHamVeriKaydet = nullptr;
    QCheckBox *m_chkEkrandaGoster = nullptr;
    QWidget *m_pnlTarihSec = nullptr;
    QComboBox *m_cmbTarihSec = nullptr;
    QStatusBar *m_status = nullptr;
    QLabel *m_statusText = nullptr;
};
