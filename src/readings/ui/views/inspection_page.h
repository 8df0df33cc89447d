#pragma once

#include "readings/views/inspection_presenter.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The "Veri İncele" page: the meter list on the left, the panes of the shown
// meter in tabs on the right, and the range, interval and filter editors with
// the OSF sheet and export buttons above them. All logic is the presenter's.
class InspectionPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InspectionPage)

public:
    explicit InspectionPage(DmConnection &connection, QWidget *parent = nullptr);

    InspectionPresenter &presenter() { return *m_presenter; }
    // Opens a written file (the desktop's handler) and fills the monthly OSF
    // sheet; both are the main window's.
    void setOpenFile(std::function<void(const QString &)> open) { m_openFile = std::move(open); }
    void setOsfSheetExporter(std::function<void(const OsfExportRequest &)> exporter)
    {
        m_exportOsfSheet = std::move(exporter);
    }

    InspectionPresenter::Pane activePane() const;
    void setActivePane(InspectionPresenter::Pane pane);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildEditors(QWidget *bar);
    QTableView *addGrid(QWidget *parent, InspectionPresenter::Pane pane);
    void updateEditors();
    void syncEditorsFromPresenter();
    void showRange(const QDateTime &from, const QDateTime &to);
    void exportActivePane();
    void exportOsfSheet();
    void meterListFocusChanged();
    void coupleProfileGrids(QTableView *from, QTableView *to);

    InspectionPresenter *m_presenter;
    std::function<void(const QString &)> m_openFile;
    std::function<void(const OsfExportRequest &)> m_exportOsfSheet;
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
    QLabel *m_intervalLabel = nullptr;
    QComboBox *m_interval = nullptr;
    QLabel *m_filterLabel = nullptr;
    QComboBox *m_filter = nullptr;
    QTableView *m_meterList = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_profileGrid = nullptr;
    QTableView *m_rawProfileGrid = nullptr;
    bool m_syncingEditors = false;
    bool m_syncingProfile = false;
};
