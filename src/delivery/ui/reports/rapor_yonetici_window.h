#pragma once

#include "delivery/reports/rapor_yonetici.h"

#include <QDialog>

#include <functional>
#include <memory>

class DmConnection;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTableView;
class ReportQueryRunner;
class TextTableModel;

// The report manager window ("Rapor Yöneticisi"): a thin view over
// TfrmRaporYonetici. Editor statements run on the given connection; the
// preview statement and the Excel file run on the window's worker with a
// connection of its own, so the window stays responsive on a year of data.
// Every handler catches its errors and shows one message box.
class RaporYoneticiWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RaporYoneticiWindow)

public:
    using Opener = std::function<void(const QString &path)>;

    RaporYoneticiWindow(DmConnection &connection, Opener opener, QWidget *parent = nullptr);
    ~RaporYoneticiWindow() override;

    // Opens a new modal window over owner and frees it when it closes.
    static void ShowFor(QWidget *owner, DmConnection &connection, Opener opener);

    // For tests: answers the window's questions instead of message boxes, and
    // receives the errors instead of message boxes.
    void setAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    void setShowError(std::function<void(const QString &)> showError) { m_showError = std::move(showError); }

    TfrmRaporYonetici &model() { return *m_model; }
    QString statusText() const;
    // Preview or Excel work still on the worker.
    int pendingWork() const;

    // The handlers the buttons call.
    void lbRaporlarClick(int row);
    void lbRaporlarDblClick(int row);
    void btnKaydetClick();
    void btnYeniRaporClick();
    void btnRaporSilClick();
    void sgKolonlarClick(int row);
    void btnKolEkleClick();
    void btnKolSilClick();
    void btnKolYukariClick();
    void btnKolAsagiClick();
    void btnKolKaydetClick();
    void cmbMeterChange(int index);
    void btnInsertRefClick();
    void btnOpClick(const QString &op);
    void btnInsertSabitClick();
    void btnFormulTemizleClick();
    void btnGosterClick();
    void btnExcelClick();

private:
    void buildLayout();
    QWidget *buildTopBar();
    QWidget *buildColumnPanel();
    QWidget *buildEditorPanel();
    void run(const std::function<void()> &work);
    void readEditor();
    void showModel();
    void showPreview();
    void fail(const QString &message);

    std::unique_ptr<TfrmRaporYonetici> m_model;
    Opener m_opener;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_showError;
    ReportQueryRunner *m_runner = nullptr;
    bool m_loading = false;

    QLineEdit *edtRaporAd = nullptr;
    QDateEdit *dtpBas = nullptr;
    QDateEdit *dtpBit = nullptr;
    QComboBox *cmbAralik = nullptr;
    QListWidget *lbRaporlar = nullptr;
    QTableView *sgKolonlar = nullptr;
    TextTableModel *m_columnsModel = nullptr;
    QLineEdit *edtKolAd = nullptr;
    QLineEdit *edtFormul = nullptr;
    QComboBox *cmbMeter = nullptr;
    QComboBox *cmbKanal = nullptr;
    QLineEdit *edtSabit = nullptr;
    QTableView *sgPreview = nullptr;
    TextTableModel *m_previewModel = nullptr;
    QStatusBar *sbStatus = nullptr;
};
