#pragma once

#include "delivery/scenarios/scenario_manager_presenter.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// The "Bildirimler" tab: copies the presenter's settings form into its
// controls and every change back; the rules live in the presenter.
class ScenarioNotificationTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenarioNotificationTab)

public:
    ScenarioNotificationTab(ScenarioManagerPresenter &presenter, QWidget *parent = nullptr);
    // Reads the form, the enabled state, the reports and the preview again.
    void reload(const QList<ScenarioReportItem> &reports);
    void showBulkPage();
    void setEmailPageEnabled(bool enabled);
    // Where the preview line of the status bar goes.
    void setStatusSink(std::function<void(const QString &)> sink) { m_statusSink = std::move(sink); }

private:
    QCheckBox *check(const QString &text, bool isCheckBox = true);
    QLineEdit *edit(bool placeholders);
    void buildEmailPage();
    void buildBulkPage();
    // The object names tests find the controls by.
    void nameControls();
    ScenarioSettingsForm readForm() const;
    void writeForm(const ScenarioSettingsForm &form);
    void applyEnabled();
    void updatePreview();
    void changed(bool checkBox);
    void save();
    void insertPlaceholder(QLineEdit *target, const QString &text);

    ScenarioManagerPresenter &m_presenter;
    bool m_filling = false;
    QTabWidget *m_pages = nullptr;
    QWidget *m_emailPage = nullptr;
    QGroupBox *m_gbEmail = nullptr;
    QGroupBox *m_gbExport = nullptr;
    QCheckBox *m_emailEtkin = nullptr;
    QLineEdit *m_emailAlici = nullptr;
    QLineEdit *m_emailKonu = nullptr;
    QCheckBox *m_emailExcelEk = nullptr;
    QCheckBox *m_emailRaporEk = nullptr;
    QCheckBox *m_exportEtkin = nullptr;
    QComboBox *m_exportFormat = nullptr;
    QLineEdit *m_exportKlasor = nullptr;
    QPushButton *m_exportKlasorButton = nullptr;
    QCheckBox *m_bulkEtkin = nullptr;
    QComboBox *m_bulkDonem = nullptr;
    QCheckBox *m_icerik[6] = {};      // P.01, P.02, OSF, Endeks, Ekran, Rapor
    QCheckBox *m_formats[5] = {};     // CSV, Excel, JSON, TXT, XML
    QListWidget *m_reports = nullptr;
    QComboBox *m_interval = nullptr;
    QCheckBox *m_emailOsfEk = nullptr;
    QLineEdit *m_bulkKlasor = nullptr;
    QPushButton *m_bulkKlasorButton = nullptr;
    QLineEdit *m_bulkSablon = nullptr;
    QCheckBox *m_bulkMailEtkin = nullptr;
    QLineEdit *m_bulkMailAlici = nullptr;
    QCheckBox *m_bulkMailAyrik = nullptr;
    QPushButton *m_save = nullptr;
    std::function<void(const QString &)> m_statusSink;
    ScenarioSettingsForm m_hidden; // SMS and command fields: loaded and stored, not shown
};
