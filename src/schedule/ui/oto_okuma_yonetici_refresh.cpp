// The group manager window's grids, details, advisor and buttons.

#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/panels/group_editor_rules.h"
#include "schedule/panels/panel_texts.h"
#include "schedule/ui/chooser_table.h"
#include "schedule/ui/oto_okuma_yonetici.h"
#include "util/lang_res.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("EVET") : QStringLiteral("HAYIR");
}

} // namespace

// Rebuilds all rows from the manager and then finds the selected group again by its id. Each row
// carries the group's id as its key, as row positions shift when groups are added or deleted.
// Without a manager the grid is left as it is.
void TfrmOtoOkumaYonetici::RefreshGroupGrid()
{
    TOtoOkumaManager *manager = m_ops.manager();
    if (!manager)
        return;
    const int remembered = m_seciliGrupId;
    std::vector<ChooserRowsModel::Row> rows;
    for (int i = 0; i < manager->GrupSayisi(); ++i) {
        const TOkumaGrup *grup = manager->GrupByIndex(i);
        if (!grup)
            continue;
        // Running takes precedence over the enabled flag: a group that runs shows "Aktif" even
        // when Enabled is false. "Bekliyor" is an enabled group that is not running, "Pasif" one
        // that is neither.
        const QString state = grup->AktifMi() ? QStringLiteral("Aktif")
                              : grup->Enabled ? QStringLiteral("Bekliyor")
                                              : QStringLiteral("Pasif");
        rows.push_back({{QString::number(grup->GrupId()), grup->Ad + QStringLiteral(" (") + groupKindText(*grup) + u')',
                         grup->CronExpr, QString::number(grup->SayacSay()), state, grup->OkumaListesi},
                        grup->GrupId()});
    }
    // The old value is saved and put back, not simply cleared, because these methods nest.
    // LoadSelectedGroupDetails calls SyncCronPresetFromEdit and ApplyIntervalRules, which do the
    // same; if they ended with false, the rest of the outer method would run with the flag off.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_groupsModel->setRows(std::move(rows));
    // Put back after setRows, so that nothing the row change does to the selection can alter the
    // selected id.
    m_seciliGrupId = remembered;
    for (int row = 0; remembered >= 0 && row < m_groupsModel->rowCount(); ++row) {
        if (m_groupsModel->keyOfRow(row) == remembered) {
            m_groupsTable->setCurrentIndex(m_groupsModel->index(row, 0));
            break;
        }
    }
    m_loading = wasLoading;
}

// Replaces the meter rows and uses the meter's id as the key, which FocusedMeterId later returns.
// The button is enabled only for a group that exists; for any other id its state is left
// unchanged.
void TfrmOtoOkumaYonetici::LoadGroupMeters(int grupId)
{
    std::vector<ChooserRowsModel::Row> rows;
    for (const ConnectionMeter &meter : m_ops.metersOfGroup(grupId))
        rows.push_back({{QString::number(meter.id), meter.serial, meter.code, meter.detail, meter.autoText}, meter.id});
    m_metersModel->setRows(std::move(rows));
    if (grupId >= 0 && m_ops.group(grupId))
        button("btnOkumaUygula")->setEnabled(true);
}

// Goes by the current row, not the selection, and returns -1 when there is none. The table has no
// proxy, so the view's row can be used in the model directly.
int TfrmOtoOkumaYonetici::FocusedMeterId() const
{
    const QModelIndex current = m_metersTable->currentIndex();
    return current.isValid() ? m_metersModel->keyOfRow(current.row()) : -1;
}

// Fills the editors from the selected group, or with defaults when there is none. The order
// matters: the cron text must be set before SyncCronPresetFromEdit and ApplyIntervalRules read it,
// and the reading boxes must be set before ApplyIntervalRules clears the kinds the interval does
// not allow.
void TfrmOtoOkumaYonetici::LoadSelectedGroupDetails()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    const TOkumaGrup *grup = m_ops.group(m_seciliGrupId);
    if (grup) {
        m_lblSeciliGrup->setText(
            langResFormat(85, {grup->GrupId(), grup->Ad, grup->PortSlot, grup->JobId}));
        m_edtCronExpr->setText(grup->CronExpr);
        SyncCronPresetFromEdit();
        m_chkEnabled->setChecked(grup->Enabled);
        m_cmbTarihSec->setCurrentIndex(TarihTipiToIndex(grup->TarihTipi));
        m_chkExcelKaydet->setChecked(grup->ExcelKaydet);
        m_chkExcelGoster->setChecked(grup->ExcelGoster);
        m_chkExcelGoster->setEnabled(grup->ExcelKaydet);
        m_chkHamVeriKaydet->setChecked(grup->HamVeriKaydet);
        m_chkVTKaydet->setChecked(grup->VTKaydet);
        m_chkEkrandaGoster->setChecked(grup->EkrandaGoster);
        ApplyReadingListToChecks(m_ops.storedReadingList(grup->GrupId()));
        // May change what was just loaded: if the list is "110000000000" and the interval forbids
        // the second kind, its box is cleared and the code shows "100000000000". Only the window
        // changes, not the group.
        ApplyIntervalRules();
        button("btnOkumaUygula")->setEnabled(true);
        m_mmoOzet->setPlainText(QStringList{QStringLiteral("GrupId : %1").arg(grup->GrupId()),
                                            QStringLiteral("Ad     : %1").arg(grup->Ad),
                                            QStringLiteral("Cron   : %1").arg(grup->CronExpr),
                                            QStringLiteral("Sayaç# : %1").arg(grup->SayacSay()),
                                            QStringLiteral("Slot   : %1").arg(grup->PortSlot),
                                            QStringLiteral("JobId  : %1").arg(grup->JobId),
                                            QStringLiteral("Aktif  : %1").arg(yesNo(grup->AktifMi())),
                                            QStringLiteral("Etkin  : %1").arg(yesNo(grup->Enabled))}
                                    .join(u'\n'));
    } else {
        m_lblSeciliGrup->setText(GetLangResText(86));
        m_edtCronExpr->setText(QStringLiteral("0 0 * * * *"));
        SyncCronPresetFromEdit();
        m_chkEnabled->setChecked(true);
        // Checks the first two reading kinds; ApplyIntervalRules below can still clear them.
        ApplyReadingListToChecks(QStringLiteral("110000000000"));
        m_chkExcelKaydet->setChecked(true);
        m_chkExcelGoster->setChecked(true);
        m_chkExcelGoster->setEnabled(true);
        m_chkHamVeriKaydet->setChecked(true);
        m_chkVTKaydet->setChecked(true);
        m_chkEkrandaGoster->setChecked(false);
        m_mmoOzet->clear();
        button("btnOkumaUygula")->setEnabled(true);
        ApplyIntervalRules();
    }
    m_loading = wasLoading;
}

void TfrmOtoOkumaYonetici::UpdateStatusBar()
{
    TOtoOkumaManager *manager = m_ops.manager();
    if (manager)
        m_statusText->setText(
            groupManagerStatusText(manager->GrupSayisi(), manager->TotalSayacSayisi(), m_seciliGrupId));
    else
        m_statusText->setText(GetLangResText(87));
    // Runs without a manager too, so that the start and stop buttons are then disabled.
    UpdateButtons();
}

// Without a manager all four buttons are disabled. Starting also needs the cron, stopping does
// not. With one of two groups running, "start all" is off and "stop all" is on, while the idle
// group can still be started by itself when selected.
void TfrmOtoOkumaYonetici::UpdateButtons()
{
    TOtoOkumaManager *manager = m_ops.manager();
    const bool anyRuns = manager && manager->HerhangiBiriAktifMi();
    const TOkumaGrup *grup = m_ops.group(m_seciliGrupId);
    button("btnTumBaslat")->setEnabled(manager && m_ops.hasCron() && !anyRuns);
    button("btnTumDurdur")->setEnabled(manager && anyRuns);
    button("btnGrupBaslat")->setEnabled(manager && m_ops.hasCron() && grup && !grup->AktifMi());
    button("btnGrupDurdur")->setEnabled(manager && grup && grup->AktifMi());
}

void TfrmOtoOkumaYonetici::SyncCronPresetFromEdit()
{
    const int preset = cronPresetForText(m_edtCronExpr->text());
    const bool wasLoading = m_loading;
    m_loading = true;
    if (m_cmbCronHazir->currentIndex() != preset)
        m_cmbCronHazir->setCurrentIndex(preset);
    m_loading = wasLoading;
    // Outside the comparison above on purpose: the edit's state must follow the preset even when
    // the index was already right.
    setCronEditEditable(cronPresetEditable(preset));
}

void TfrmOtoOkumaYonetici::setCronEditEditable(bool editable)
{
    m_edtCronExpr->setReadOnly(!editable);
    QPalette palette = m_edtCronExpr->palette();
    // The normal colour comes from the application's palette, because the edit's own Base may
    // still be the button colour from an earlier call.
    palette.setColor(QPalette::Base, editable ? QPalette().color(QPalette::Base) : palette.color(QPalette::Button));
    m_edtCronExpr->setPalette(palette);
}

// Applies the advice for the current expression to the date band, the reading boxes, the rule text
// and the code. A meter count of -1 means no group, as distinct from a group with 0 meters.
void TfrmOtoOkumaYonetici::ApplyIntervalRules()
{
    const TOkumaGrup *grup = m_ops.group(m_seciliGrupId);
    const IntervalAdvice advice = adviseInterval(m_edtCronExpr->text(), grup ? grup->SayacSay() : -1);
    const bool wasLoading = m_loading;
    m_loading = true;
    m_pnlTarihSec->setVisible(advice.dateBandShown);
    if (advice.dateBandShown && m_cmbTarihSec->currentIndex() < 0)
        m_cmbTarihSec->setCurrentIndex(advice.defaultDateIndex);
    for (int i = 0; i < kReadingKindCount; ++i) {
        QCheckBox *box = m_chkOL[size_t(i)];
        box->setEnabled(advice.allowed[size_t(i)]);
        // A kind that is not allowed loses its check as well as being disabled. When a later
        // expression allows it again, the box is only enabled; the check does not come back.
        if (!advice.allowed[size_t(i)])
            box->setChecked(false);
    }
    m_loading = wasLoading;
    m_lblKuralBilgi->setText(advice.ruleText);
    // Must follow the loop, so that the code reflects the boxes just cleared.
    m_edtOkumaStr->setText(ReadingListFromChecks());
}

// Character i belongs to box i, and anything but "1" clears the box. The list is normalized first
// because at(i) needs a character for every kind.
void TfrmOtoOkumaYonetici::ApplyReadingListToChecks(const QString &list)
{
    const QString code = normalizedReadingList(list);
    for (int i = 0; i < kReadingKindCount; ++i)
        m_chkOL[size_t(i)]->setChecked(code.at(i) == u'1');
    m_edtOkumaStr->setText(code);
}

// The reverse of ApplyReadingListToChecks: one character per box in array order, hidden and
// disabled boxes included, so the code has 12 characters. With only boxes 0 and 3 checked it is
// "100100000000".
QString TfrmOtoOkumaYonetici::ReadingListFromChecks() const
{
    QString code;
    for (const QCheckBox *box : m_chkOL)
        code += box->isChecked() ? u'1' : u'0';
    return code;
}

GroupScheduleInput TfrmOtoOkumaYonetici::scheduleInput() const
{
    // isHidden looks at the band's own flag. isVisible would also be false while the window itself
    // is not shown, and the date choice would then be lost.
    return {m_edtCronExpr->text(), m_cmbTarihSec->currentIndex(), !m_pnlTarihSec->isHidden()};
}

GroupOutputFlags TfrmOtoOkumaYonetici::outputFlags() const
{
    // Filled by position, and all five values are bool, so a changed order would compile without
    // an error and mix up the options.
    return {m_chkExcelKaydet->isChecked(), m_chkExcelGoster->isChecked(), m_chkHamVeriKaydet->isChecked(),
            m_chkVTKaydet->isChecked(), m_chkEkrandaGoster->isChecked()};
}

QString groupManagerStatusText(int groups, int meters, int selectedId)
{
    if (selectedId >= 0)
        return langResFormat(88, {groups, meters, selectedId});
    QString text = GetLangResText(88);
    const QString values[] = {QString::number(groups), QString::number(meters), QStringLiteral("-")};
    // The search resumes behind the inserted value, so each value goes to the next placeholder.
    // With "%d / %d / %d", 3 groups and 12 meters, the placeholders are found at 0, 4 and 9, and
    // the result is "3 / 12 / -". A text with fewer placeholders ends the loop early.
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"), from);
        if (at < 0)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}
