// The handlers of the report manager window: each reads the controls into
// the logic, runs one command and shows the result.

#include "delivery/ui/reports/rapor_yonetici_window.h"

#include "delivery/reports/report_query_runner.h"
#include "delivery/ui/reports/text_table_model.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>

#include <exception>
#include <memory>

// Handlers and worker callbacks report errors through here, so a function set in m_showError
// replaces the message box for both.
void RaporYoneticiWindow::fail(const QString &message)
{
    if (m_showError)
        m_showError(message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

// Common frame of the commands: copy the controls into the model, run the work, then show the
// model again. The work runs before this returns, which is why handlers may capture their
// arguments by reference. Only what they hand to the runner must be owned.
void RaporYoneticiWindow::run(const std::function<void()> &work)
{
    // showModel sets controls, and their change signals can lead back here. Returning at once
    // keeps half-filled controls from being read into the model.
    if (m_loading)
        return;
    try {
        readEditor();
        work();
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("Beklenmeyen hata."));
    }
    // Runs after a failure too, so the controls match whatever state the model was left in.
    showModel();
}

// Must copy each field that showModel writes back from the same controls; a field left out here
// would lose the user's typing at the next refresh.
void RaporYoneticiWindow::readEditor()
{
    TfrmRaporYonetici &m = *m_model;
    m.raporAd = edtRaporAd->text();
    m.dateFrom = dtpBas->date();
    m.dateTo = dtpBit->date();
    m.interval = cmbAralik->currentText();
    m.kolAd = edtKolAd->text();
    m.formul = edtFormul->text();
    m.sabit = edtSabit->text();
    m.meterIndex = cmbMeter->currentIndex();
    m.channelIndex = cmbKanal->currentIndex();
}

void RaporYoneticiWindow::showModel()
{
    const TfrmRaporYonetici &m = *m_model;
    // Stays set until the end of the method, so commands triggered by the changes below are
    // ignored by run.
    m_loading = true;
    edtRaporAd->setText(m.raporAd);
    dtpBas->setDate(m.dateFrom);
    dtpBit->setDate(m.dateTo);
    cmbAralik->setCurrentText(m.interval);
    edtKolAd->setText(m.kolAd);
    edtFormul->setText(m.formul);
    edtSabit->setText(m.sabit);

    const int reportRow = lbRaporlar->currentRow();
    // The list is rebuilt only when the number of reports differs or no row is current. Otherwise
    // the texts are replaced in place and the items survive, for example when a report is merely
    // renamed.
    if (lbRaporlar->count() != m.reports().size() || reportRow < 0) {
        lbRaporlar->clear();
        for (const auto &item : m.reports())
            lbRaporlar->addItem(item.text);
    } else {
        for (qsizetype i = 0; i < m.reports().size(); ++i)
            lbRaporlar->item(static_cast<int>(i))->setText(m.reports()[i].text);
    }
    // The selection is restored by report id, since positions may have changed with the list.
    for (qsizetype i = 0; i < m.reports().size(); ++i) {
        if (m.reports()[i].id == m.currentRaporId())
            lbRaporlar->setCurrentRow(static_cast<int>(i));
    }
    if (m.currentRaporId() < 0)
        lbRaporlar->setCurrentRow(-1);

    // Meters are refilled only when their count differs, whereas the channels below are refilled
    // each time, so a different channel list of the same length still shows.
    if (cmbMeter->count() != m.meters().size()) {
        cmbMeter->clear();
        for (const auto &item : m.meters())
            cmbMeter->addItem(item.text);
    }
    cmbMeter->setCurrentIndex(m.meterIndex);
    cmbKanal->clear();
    for (const auto &item : m.channels())
        cmbKanal->addItem(item.text);
    // Clearing the combo lost its index, so it is set again from the model after the refill.
    cmbKanal->setCurrentIndex(m.channelIndex);

    QList<QVariantList> rows;
    for (const auto &column : m.columns())
        rows << QVariantList{column.kolIdx + 1, column.name, column.formula};
    // A report without columns still shows one blank row.
    if (rows.isEmpty())
        rows << QVariantList{QString(), QString(), QString()};
    m_columnsModel->setTable({QStringLiteral("#"), QStringLiteral("Kolon Adı"), QStringLiteral("Formül")}, rows);
    sgKolonlar->setColumnWidth(0, 40);
    sgKolonlar->setColumnWidth(1, 200);
    sgKolonlar->horizontalHeader()->setStretchLastSection(true);
    if (m.selectedRow() >= 0)
        sgKolonlar->selectRow(m.selectedRow());
    else
        sgKolonlar->clearSelection();

    sbStatus->showMessage(m.status());
    m_loading = false;
}

// Kept apart from showModel because preview rows arrive later, from the worker's callback, and
// other commands leave this grid alone.
void RaporYoneticiWindow::showPreview()
{
    const TfrmRaporYonetici &m = *m_model;
    QList<QVariantList> rows;
    for (const QStringList &row : m.previewRows()) {
        QVariantList values;
        for (const QString &text : row)
            values << text;
        rows << values;
    }
    m_previewModel->setTable(m.previewHeader(), rows);
    // With no header there is no column 0 to size.
    if (!m.previewHeader().isEmpty())
        sgPreview->setColumnWidth(0, 150);
}

void RaporYoneticiWindow::lbRaporlarClick(int row)
{
    run([&] {
        // The row is checked against the model's list before it is turned into a report id; -1
        // selects nothing.
        if (row >= 0 && row < m_model->reports().size())
            m_model->selectReport(m_model->reports()[row].id);
    });
}

void RaporYoneticiWindow::lbRaporlarDblClick(int row)
{
    // The report is selected first, because the preview request is taken from the model's current
    // state.
    lbRaporlarClick(row);
    btnGosterClick();
}

void RaporYoneticiWindow::btnKaydetClick() { run([this] { m_model->saveReport(); }); }

void RaporYoneticiWindow::btnYeniRaporClick()
{
    run([this] { m_model->newReport(); });
    // Focus is set after run, since showModel has by then put the new report's values into the
    // editors.
    edtRaporAd->setFocus();
}

void RaporYoneticiWindow::btnRaporSilClick() { run([this] { m_model->deleteReport(); }); }
void RaporYoneticiWindow::sgKolonlarClick(int row) { run([&] { m_model->selectColumn(row); }); }

void RaporYoneticiWindow::btnKolEkleClick()
{
    run([this] { m_model->newColumn(); });
    edtKolAd->setFocus();
}

void RaporYoneticiWindow::btnKolSilClick() { run([this] { m_model->deleteColumn(); }); }
void RaporYoneticiWindow::btnKolYukariClick() { run([this] { m_model->moveColumnUp(); }); }
void RaporYoneticiWindow::btnKolAsagiClick() { run([this] { m_model->moveColumnDown(); }); }
void RaporYoneticiWindow::btnKolKaydetClick() { run([this] { m_model->saveColumn(); }); }
void RaporYoneticiWindow::cmbMeterChange(int index) { run([&] { m_model->selectMeter(index); }); }

void RaporYoneticiWindow::btnInsertRefClick()
{
    run([this] { m_model->insertRef(); });
    edtFormul->setFocus();
}

void RaporYoneticiWindow::btnOpClick(const QString &op)
{
    run([&] { m_model->appendOperator(op); });
    edtFormul->setFocus();
}

void RaporYoneticiWindow::btnInsertSabitClick()
{
    run([this] { m_model->insertSabit(); });
    edtFormul->setFocus();
}

void RaporYoneticiWindow::btnFormulTemizleClick() { run([this] { m_model->clearFormula(); }); }

void RaporYoneticiWindow::btnGosterClick()
{
    run([this] {
        // An empty request starts no job, but run still refreshes the window and with it the
        // model's status.
        const auto request = m_model->previewRequest();
        if (!request)
            return;
        // Shared by the worker, which fills it, and the callback, which reads it, so it outlives
        // this handler.
        auto result = std::make_shared<TfrmRaporYonetici::PreviewResult>();
        // The job works on its own copy of the request and does not touch the model, so later
        // edits in the window cannot alter a running preview.
        m_runner->run([result, request = *request](Database &db) { *result = TfrmRaporYonetici::runPreview(db, request); },
                      [this, result](const QString &error) {
                          // The model takes the result first, because showPreview and the status
                          // line below read from it.
                          m_model->previewFinished(*result, error);
                          showPreview();
                          // The refresh done by run may be over before the job ends, so the new
                          // status is put up here.
                          sbStatus->showMessage(m_model->status());
                      });
    });
}

void RaporYoneticiWindow::btnExcelClick()
{
    run([this] {
        const auto path = m_model->excelPath(QDateTime::currentDateTime());
        if (!path)
            return;
        // The table is copied before the job starts, so a later preview does not change what is
        // written to the file.
        auto table = std::make_shared<ReportTable>(m_model->previewTable());
        m_runner->run([table, file = *path](Database &) { writeReportTableXlsx(file, *table, ReportHeaderLook::Grey); },
                      [this, file = *path](const QString &error) {
                          if (!error.isEmpty()) {
                              // A failed export ends here, and the file is not opened.
                              fail(error);
                              return;
                          }
                          if (m_opener)
                              m_opener(file);
                      });
    });
}
