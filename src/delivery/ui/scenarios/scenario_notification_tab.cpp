/*
 * Builds two scrolling pages of controls and keeps them in step with the presenter's settings
 * form. A user edit goes through changed, which reads the controls into a form, hands it to the
 * presenter, and then refreshes the enabled states and the preview from the presenter's answer. In
 * the other direction, reload and writeForm fill the controls while m_filling is set, so signals
 * raised by the filling are not taken for edits. The controls show no scenario data until reload
 * has run, and save pushes the form once more before asking the presenter to store it.
 */
#include "delivery/ui/scenarios/scenario_notification_tab.h"

#include "delivery/postactions/scenario_settings_preview.h"
#include "delivery/ui/scenarios/scenario_placeholder_items.h"
#include "delivery/ui/scenarios/scenario_window_guard.h"
#include "util/lang_res.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString framed(quint16 text)
{
    return u' ' + GetLangResText(text) + u' ';
}

// Wrapping matters for the width: an unwrapped text would make the label as wide as its whole
// line, and scrolled would take that as the page's minimum width.
QLabel *helpLabel(quint16 text)
{
    auto *label = new QLabel(GetLangResText(text));
    label->setWordWrap(true);
    return label;
}

// A drop-down as narrow as a short entry: its long entries show in its list.
QComboBox *narrowCombo(const QStringList &items)
{
    auto *combo = new QComboBox;
    combo->addItems(items);
    // With this policy the width comes from the minimum length of 12 characters plus room for an
    // icon, not from the longest entry.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

// A form of a page: a field too wide beside its label goes below it, so
// the form fits the page's width.
QFormLayout *pageForm(QWidget *box)
{
    auto *form = new QFormLayout(box);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return form;
}

// A page that scrolls down when it is higher than its room, and is never
// narrower than its controls: the window's own scroll area gives it the
// width, so nothing of the page is cut at its right.
QWidget *scrolled(QWidget *content)
{
    // The minimum width is measured once, here, so content must already hold its controls when it
    // is passed in. For example, a content hint of 300, a scroll bar of 16 and a frame of 1 give
    // 300 + 16 + 2 = 318. The area takes ownership of content.
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->setMinimumWidth(content->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width()
                          + 2 * area->frameWidth());
    return area;
}

} // namespace

// The order counts: nameControls dereferences the controls, so both pages and the save button must
// exist before it runs. The email page is added first and gets index 0, the bulk page gets index
// 1, and the tab opens on the latter.
ScenarioNotificationTab::ScenarioNotificationTab(ScenarioManagerPresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget;
    layout->addWidget(m_pages, 1);
    buildEmailPage();
    buildBulkPage();
    m_save = new QPushButton(GetLangResText(272));
    auto *strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(m_save);
    layout->addLayout(strip);
    connect(m_save, &QPushButton::clicked, this, [this] { runScenarioWindowAction(this, [this] { save(); }); });
    m_pages->setCurrentIndex(1);
    nameControls();
}

void ScenarioNotificationTab::nameControls()
{
    // The array indexes follow the captions in buildBulkPage, so reordering those captions means
    // reordering these names too. An entry whose control has not been built yet would be a null
    // dereference in the loop below.
    const std::pair<QWidget *, const char *> names[] = {
        {m_gbEmail, "gbEmail"}, {m_emailEtkin, "chkEmailEtkin"}, {m_emailAlici, "edtEmailAlici"},
        {m_emailKonu, "edtEmailKonu"}, {m_emailExcelEk, "chkEmailExcelEk"}, {m_emailRaporEk, "chkEmailRaporEk"},
        {m_gbExport, "gbExport"}, {m_exportEtkin, "chkExportEtkin"}, {m_exportFormat, "cmbExportFormat"},
        {m_exportKlasor, "edtExportKlasor"}, {m_exportKlasorButton, "btnExportKlasor"},
        {m_bulkEtkin, "chkBulkEtkin"}, {m_bulkDonem, "cmbBulkDonem"}, {m_icerik[0], "chkIcerikP01"},
        {m_icerik[1], "chkIcerikP02"}, {m_icerik[2], "chkIcerikOSF"}, {m_icerik[3], "chkIcerikEndeks"},
        {m_icerik[4], "chkIcerikEkran"}, {m_icerik[5], "chkIcerikRaporDosyasi"},
        {m_interval, "cmbBulkRaporInterval"}, {m_emailOsfEk, "chkEmailOsfEk"}, {m_formats[0], "chkBulkCsvEtkin"},
        {m_formats[1], "chkBulkExcelEtkin"}, {m_formats[2], "chkBulkJsonEtkin"}, {m_formats[3], "chkBulkTxtEtkin"},
        {m_formats[4], "chkBulkXmlEtkin"}, {m_bulkKlasor, "edtBulkKlasor"}, {m_bulkSablon, "edtBulkSablon"},
        {m_bulkMailEtkin, "chkBulkMailEtkin"}, {m_bulkMailAlici, "edtBulkMailAlici"},
        {m_bulkMailAyrik, "chkBulkMailAyrik"}, {m_save, "btnBildirimKaydet"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));
}

// Uses clicked because it fires for the user's clicks but not for setChecked, so writeForm does
// not trigger it. isCheckBox is passed on to changed, where true also writes the presenter's form
// back into the controls; boxes made with false only report their new value.
QCheckBox *ScenarioNotificationTab::check(const QString &text, bool isCheckBox)
{
    auto *box = new QCheckBox(text);
    connect(box, &QCheckBox::clicked, this, [this, isCheckBox] { changed(isCheckBox); });
    return box;
}

// textEdited fires on typing but not on setText, so code that sets a text itself has to call
// changed afterwards, as the folder buttons do.
QLineEdit *ScenarioNotificationTab::edit(bool placeholders)
{
    auto *line = new QLineEdit;
    connect(line, &QLineEdit::textEdited, this, [this] { changed(false); });
    if (placeholders) {
        // The custom policy replaces the standard edit menu of the line with the placeholder menu.
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(line, &QLineEdit::customContextMenuRequested, this, [this, line](const QPoint &at) {
            auto *menu = new QMenu(this);
            // A new menu is made for each request and popup does not block, so the menu deletes
            // itself on closing; otherwise the menus would pile up as children of the tab.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->setToolTipsVisible(true);
            for (const ScenarioPlaceholderItem &item : kScenarioPlaceholders) {
                QAction *action = menu->addAction(QString::fromUtf8(item.caption));
                action->setToolTip(QString::fromUtf8(item.hint));
                // Copied into the lambda by value, because the action is triggered after this loop
                // has ended.
                const QString text = QString::fromUtf8(item.inserts);
                connect(action, &QAction::triggered, this, [this, line, text] { insertPlaceholder(line, text); });
            }
            // The signal gives the position in the line's own coordinates, while popup expects
            // screen coordinates.
            menu->popup(line->mapToGlobal(at));
        });
    }
    return line;
}

// Only the subject line offers placeholders; the recipients line is a plain edit. The two
// attachment boxes pass false, so clicking them does not write the form back.
void ScenarioNotificationTab::buildEmailPage()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(helpLabel(364));
    layout->addWidget(helpLabel(366));
    m_gbEmail = new QGroupBox(framed(376));
    auto *form = pageForm(m_gbEmail);
    m_emailEtkin = check(QStringLiteral("Etkin"));
    m_emailAlici = edit(false);
    m_emailKonu = edit(true);
    m_emailExcelEk = check(GetLangResText(379), false);
    m_emailRaporEk = check(GetLangResText(380), false);
    form->addRow(m_emailEtkin);
    form->addRow(QStringLiteral("Alıcılar"), m_emailAlici);
    form->addRow(QStringLiteral("Konu:"), m_emailKonu);
    form->addRow(m_emailExcelEk);
    form->addRow(m_emailRaporEk);
    layout->addWidget(m_gbEmail);
    layout->addStretch();
    // Wrapped only after the form is complete, since scrolled measures it. The scroll area is what
    // is kept, so setEmailPageEnabled switches the whole page at once.
    m_emailPage = scrolled(content);
    m_pages->addTab(m_emailPage, GetLangResText(362));
}

// Puts the export group and the bulk group on one page, then connects the combos and folder
// buttons. The combo entries must stay in the order of the form's index fields, because readForm
// and writeForm exchange bare indexes.
void ScenarioNotificationTab::buildBulkPage()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(helpLabel(365));

    m_gbExport = new QGroupBox(framed(377));
    auto *exportForm = pageForm(m_gbExport);
    m_exportEtkin = check(QStringLiteral("Etkin"));
    m_exportFormat = narrowCombo(scenarioExportFormats());
    m_exportKlasor = edit(true);
    m_exportKlasorButton = new QPushButton(QStringLiteral("..."));
    auto *exportFolder = new QHBoxLayout;
    exportFolder->addWidget(m_exportKlasor, 1);
    exportFolder->addWidget(m_exportKlasorButton);
    exportForm->addRow(m_exportEtkin);
    exportForm->addRow(QStringLiteral("Format:"), m_exportFormat);
    exportForm->addRow(GetLangResText(382), exportFolder);
    layout->addWidget(m_gbExport);

    auto *gbBulk = new QGroupBox(framed(378));
    auto *bulkForm = pageForm(gbBulk);
    m_bulkEtkin = check(QStringLiteral("Etkin"));
    m_bulkDonem = narrowCombo(scenarioPeriodCaptions());
    // This order fixes the meaning of m_icerik[0] to m_icerik[5] in readForm, writeForm and
    // nameControls.
    const QString contentCaptions[6] = {QStringLiteral("P.01"), QStringLiteral("P.02"), QStringLiteral("OSF"),
                                        GetLangResText(374), GetLangResText(360), GetLangResText(375)};
    auto *contents = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        m_icerik[i] = check(contentCaptions[i]);
        // Three boxes to a row: i = 4 goes to row 1, column 1.
        contents->addWidget(m_icerik[i], i / 3, i % 3);
    }
    m_reports = new QListWidget;
    m_reports->setMaximumHeight(90);
    // Unlike clicked, itemChanged also fires when code adds data or sets a check state, so this
    // connection depends on the m_filling guard in changed.
    connect(m_reports, &QListWidget::itemChanged, this, [this] { changed(false); });
    m_interval = narrowCombo(scenarioReportIntervalCaptions());
    m_emailOsfEk = check(GetLangResText(381));
    // The same rule holds for m_formats: index 0 is CSV and index 4 is XML wherever the array is
    // read or written.
    const QString formatCaptions[5] = {QStringLiteral("CSV"), QStringLiteral("Excel"), QStringLiteral("JSON"),
                                       QStringLiteral("TXT"), QStringLiteral("XML")};
    auto *formats = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        m_formats[i] = check(formatCaptions[i]);
        formats->addWidget(m_formats[i], i / 3, i % 3);
    }
    m_bulkKlasor = edit(true);
    m_bulkKlasorButton = new QPushButton(QStringLiteral("..."));
    auto *bulkFolder = new QHBoxLayout;
    bulkFolder->addWidget(m_bulkKlasor, 1);
    bulkFolder->addWidget(m_bulkKlasorButton);
    m_bulkSablon = edit(true);
    m_bulkMailEtkin = check(QStringLiteral("Mail"));
    m_bulkMailAlici = edit(false);
    m_bulkMailAyrik = check(QStringLiteral("Ayrık"), false);
    auto *mail = new QHBoxLayout;
    mail->addWidget(m_bulkMailEtkin);
    mail->addWidget(new QLabel(QStringLiteral("Alıcı")));
    mail->addWidget(m_bulkMailAlici, 1);
    mail->addWidget(m_bulkMailAyrik);
    bulkForm->addRow(m_bulkEtkin);
    bulkForm->addRow(QStringLiteral("Dönem"), m_bulkDonem);
    bulkForm->addRow(GetLangResText(370), contents);
    bulkForm->addRow(QString(), m_reports);
    bulkForm->addRow(QStringLiteral("Aralık:"), m_interval);
    bulkForm->addRow(m_emailOsfEk);
    bulkForm->addRow(GetLangResText(371), formats);
    bulkForm->addRow(GetLangResText(382), bulkFolder);
    bulkForm->addRow(QStringLiteral("Ad Sablon:"), m_bulkSablon);
    bulkForm->addRow(mail);
    layout->addWidget(gbBulk);
    layout->addStretch();
    m_pages->addTab(scrolled(content), GetLangResText(363));

    // activated reports the user's choice only; setCurrentIndex in writeForm does not raise it.
    for (QComboBox *combo : {m_exportFormat, m_bulkDonem, m_interval})
        connect(combo, &QComboBox::activated, this, [this] { changed(false); });
    connect(m_exportKlasorButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Export klasörü seçin"),
                                                                 m_exportKlasor->text());
        // A cancelled dialog returns an empty string, which leaves the present folder as it is.
        // After setText the change is reported by hand, since textEdited stays silent.
        if (!folder.isEmpty()) {
            m_exportKlasor->setText(folder);
            changed(false);
        }
    });
    connect(m_bulkKlasorButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, GetLangResText(363), m_bulkKlasor->text());
        if (!folder.isEmpty()) {
            m_bulkKlasor->setText(folder);
            changed(false);
        }
    });
}

// The report rows are made before writeForm, which can tick only rows that exist. m_filling covers
// both steps: each new row raises itemChanged, and without the guard a half-filled form would be
// sent to the presenter. The enabled states and the preview follow once the controls are complete.
void ScenarioNotificationTab::reload(const QList<ScenarioReportItem> &reports)
{
    m_filling = true;
    m_reports->clear();
    for (const ScenarioReportItem &report : reports) {
        auto *item = new QListWidgetItem(report.name, m_reports);
        item->setData(Qt::UserRole, report.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    writeForm(m_presenter.settingsForm());
    m_filling = false;
    applyEnabled();
    updatePreview();
}

void ScenarioNotificationTab::showBulkPage()
{
    // The index relies on the constructor adding the email page before this one.
    m_pages->setCurrentIndex(1);
}

void ScenarioNotificationTab::setEmailPageEnabled(bool enabled)
{
    // Works on top of applyEnabled: a control under a disabled page stays disabled whatever its
    // own flag says, and one disabled by its own flag stays so when the page is enabled again.
    m_emailPage->setEnabled(enabled);
}

ScenarioSettingsForm ScenarioNotificationTab::readForm() const
{
    // Starting from the last form written keeps the values that have no control here; starting
    // from an empty form would wipe them at the next edit.
    ScenarioSettingsForm f = m_hidden;
    f.emailEtkin = m_emailEtkin->isChecked();
    f.emailAlici = m_emailAlici->text();
    f.emailKonu = m_emailKonu->text();
    f.emailExcelEk = m_emailExcelEk->isChecked();
    f.emailRaporEk = m_emailRaporEk->isChecked();
    f.exportEtkin = m_exportEtkin->isChecked();
    // A combo without a selection has index -1, which is stored as 0, the first entry.
    f.exportFormatIndex = qMax(0, m_exportFormat->currentIndex());
    f.exportKlasor = m_exportKlasor->text();
    f.bulkEtkin = m_bulkEtkin->isChecked();
    f.bulkDonemIndex = qMax(0, m_bulkDonem->currentIndex());
    f.icerikP01 = m_icerik[0]->isChecked();
    f.icerikP02 = m_icerik[1]->isChecked();
    f.icerikOsf = m_icerik[2]->isChecked();
    f.icerikEndeks = m_icerik[3]->isChecked();
    f.icerikEkran = m_icerik[4]->isChecked();
    f.icerikRaporDosyasi = m_icerik[5]->isChecked();
    // The copy already carries the ids of the last written form, so they are dropped before the
    // ticked rows are collected. With rows 4, 7 and 9 and only 7 ticked, the result is just 7.
    f.checkedReportIds.clear();
    for (int i = 0; i < m_reports->count(); ++i)
        if (m_reports->item(i)->checkState() == Qt::Checked)
            f.checkedReportIds << m_reports->item(i)->data(Qt::UserRole).toInt();
    f.bulkRaporIntervalIndex = qMax(0, m_interval->currentIndex());
    f.emailOsfEk = m_emailOsfEk->isChecked();
    f.bulkCsv = m_formats[0]->isChecked();
    f.bulkExcel = m_formats[1]->isChecked();
    f.bulkJson = m_formats[2]->isChecked();
    f.bulkTxt = m_formats[3]->isChecked();
    f.bulkXml = m_formats[4]->isChecked();
    f.bulkKlasor = m_bulkKlasor->text();
    f.bulkSablon = m_bulkSablon->text();
    f.bulkMailEtkin = m_bulkMailEtkin->isChecked();
    f.bulkMailAlici = m_bulkMailAlici->text();
    f.bulkMailAyrik = m_bulkMailAyrik->isChecked();
    return f;
}

void ScenarioNotificationTab::writeForm(const ScenarioSettingsForm &f)
{
    // The former value is put back at the end, not simply false, because reload calls this with
    // the guard already set and still needs it afterwards.
    const bool wasFilling = m_filling;
    m_filling = true;
    // Keeps the whole form, so the next readForm has a base for the fields not shown.
    m_hidden = f;
    m_emailEtkin->setChecked(f.emailEtkin);
    m_emailAlici->setText(f.emailAlici);
    m_emailKonu->setText(f.emailKonu);
    m_emailExcelEk->setChecked(f.emailExcelEk);
    m_emailRaporEk->setChecked(f.emailRaporEk);
    m_exportEtkin->setChecked(f.exportEtkin);
    m_exportFormat->setCurrentIndex(f.exportFormatIndex);
    m_exportKlasor->setText(f.exportKlasor);
    m_bulkEtkin->setChecked(f.bulkEtkin);
    m_bulkDonem->setCurrentIndex(f.bulkDonemIndex);
    // Must list the fields in the same order as readForm takes them from m_icerik.
    const bool contents[6] = {f.icerikP01, f.icerikP02, f.icerikOsf, f.icerikEndeks, f.icerikEkran,
                              f.icerikRaporDosyasi};
    for (int i = 0; i < 6; ++i)
        m_icerik[i]->setChecked(contents[i]);
    for (int i = 0; i < m_reports->count(); ++i) {
        QListWidgetItem *item = m_reports->item(i);
        // Matches by the id stored in the row, not by its position, so the order of the reports
        // does not matter.
        item->setCheckState(f.checkedReportIds.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                                           : Qt::Unchecked);
    }
    m_interval->setCurrentIndex(f.bulkRaporIntervalIndex);
    m_emailOsfEk->setChecked(f.emailOsfEk);
    const bool formats[5] = {f.bulkCsv, f.bulkExcel, f.bulkJson, f.bulkTxt, f.bulkXml};
    for (int i = 0; i < 5; ++i)
        m_formats[i]->setChecked(formats[i]);
    m_bulkKlasor->setText(f.bulkKlasor);
    m_bulkSablon->setText(f.bulkSablon);
    m_bulkMailEtkin->setChecked(f.bulkMailEtkin);
    m_bulkMailAlici->setText(f.bulkMailAlici);
    m_bulkMailAyrik->setChecked(f.bulkMailAyrik);
    m_filling = wasFilling;
}

// Copies the presenter's flags to the controls and decides nothing itself. One flag may drive
// several controls: emailAlici also governs both attachment boxes, and reportList also governs the
// interval. The subject line and the email switch have no flag of their own and follow their group
// box.
void ScenarioNotificationTab::applyEnabled()
{
    const ScenarioSettingsEnabled &e = m_presenter.settingsEnabled();
    m_gbEmail->setEnabled(e.emailGroup);
    m_gbExport->setEnabled(e.exportGroup);
    m_emailAlici->setEnabled(e.emailAlici);
    m_emailExcelEk->setEnabled(e.emailAlici);
    m_emailRaporEk->setEnabled(e.emailAlici);
    m_exportEtkin->setEnabled(e.exportEtkin);
    for (QWidget *w : std::initializer_list<QWidget *>{m_exportFormat, m_exportKlasor, m_exportKlasorButton})
        w->setEnabled(e.exportDetails);
    m_bulkEtkin->setEnabled(e.bulkEtkin);
    for (QWidget *w : std::initializer_list<QWidget *>{m_bulkDonem, m_emailOsfEk, m_bulkKlasor, m_bulkKlasorButton,
                                                       m_bulkMailEtkin})
        w->setEnabled(e.bulkDetails);
    for (QCheckBox *box : m_icerik)
        box->setEnabled(e.bulkDetails);
    for (QCheckBox *box : m_formats)
        box->setEnabled(e.bulkDetails);
    m_reports->setEnabled(e.reportList);
    m_interval->setEnabled(e.reportList);
    m_bulkMailAlici->setEnabled(e.bulkMailDetails);
    m_bulkMailAyrik->setEnabled(e.bulkMailDetails);
}

void ScenarioNotificationTab::updatePreview()
{
    const ScenarioManagerPresenter::PreviewTexts texts = m_presenter.preview();
    m_emailKonu->setToolTip(previewHint(texts.subject));
    m_bulkSablon->setToolTip(previewHint(texts.fileName));
    const QString status = previewStatusText(texts.subject, texts.sms);
    // An empty status leaves the previous line standing. The sink is optional and is tested first,
    // since calling an empty std::function throws.
    if (!status.isEmpty() && m_statusSink)
        m_statusSink(status);
}

// The form must reach the presenter first, because the enabled states and the preview are both
// read back from it.
void ScenarioNotificationTab::changed(bool checkBox)
{
    if (m_filling)
        return;
    m_presenter.editSettingsForm(readForm(), checkBox);
    // Only check box clicks bring the presenter's form back into the controls. Doing so for text
    // edits would call setText during typing and throw the cursor to the end of the line.
    if (checkBox)
        writeForm(m_presenter.settingsForm());
    applyEnabled();
    updatePreview();
}

void ScenarioNotificationTab::save()
{
    // Pushes what the controls show, so the presenter saves the current entries.
    m_presenter.editSettingsForm(readForm(), false);
    // The controls are rewritten only after a successful save; otherwise the user's entries stay
    // in place.
    if (m_presenter.saveNotificationSettings())
        writeForm(m_presenter.settingsForm());
    updatePreview();
}

void ScenarioNotificationTab::insertPlaceholder(QLineEdit *target, const QString &text)
{
    // Inserts at the cursor and replaces a selection: "rapor_" with the cursor at its end becomes
    // "rapor_{SERI_NO}".
    target->insert(text);
    target->setFocus();
    changed(false);
}
