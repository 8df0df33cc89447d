// The raw readouts of the selected meter ("Ham Veriler") and the files made
// for the meters ("Sayaç Verileri") in the reading tab's dock site, with the
// grid's menu ("Text Aktar", "Excel'e Aktar") and the tree's double click.
#include "app/main_readings_host.h"
#include "app/main_window.h"
#include "app/manual/manual_reading_bar.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/raw_readout_grid.h"
#include "app/reading_engine.h"
#include "db/tf_dm.h"
#include "platform/shared_folders.h"
#include "platform/station_folders.h"
#include "platform/ui/folder_tree_model.h"
#include "platform/ui/header_fit.h"
#include "readings/raw_readout_actions.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "readings/ui/raw_readout_commands.h"
#include "readings/views/raw_readout_model.h"
#include "util/lang_res.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTreeView>

#include <optional>

namespace {

// The meter grid's current meter as the raw commands want it; none when no
// meter row is current.
std::optional<RawReadoutMeter> currentMeter(const MeterListView *view, const MeterListModel *model)
{
    const int row = view ? view->currentModelRow() : -1;
    if (row < 0)
        return std::nullopt;
    const MeterRow &meter = model->meter(row);
    return RawReadoutMeter{meter.SerialNumber, meter.MeterCode, meter.Mult};
}

} // namespace

void TfMain::buildRawDocks()
{
    // The tree of the data folder: folders and files, names only. A run
    // makes a meter folder per new meter, and an operator may copy
    // thousands in: the folders are read and sorted off the window thread
    // and the tree is brought up to date in batches.
    m_files = new FolderTreeModel(this);
    m_cxshltrvwDosya = new QTreeView(this);
    m_cxshltrvwDosya->setObjectName(QStringLiteral("cxshltrvwDosya"));
    m_cxshltrvwDosya->setModel(m_files);
    m_cxshltrvwDosya->setHeaderHidden(true);
    m_cxshltrvwDosya->setUniformRowHeights(true);
    // Long file names scroll instead of being cut. The names in view set the
    // width: a run writes a file per reading, and measuring every name of
    // the tree at each one would hold the window.
    m_cxshltrvwDosya->header()->setStretchLastSection(false);
    m_cxshltrvwDosya->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_cxshltrvwDosya->header()->setResizeContentsPrecision(0);
    m_cxshltrvwDosya->setExpandsOnDoubleClick(false);
    refreshFileTree();
    connect(m_cxshltrvwDosya, &QTreeView::doubleClicked, this, [this] { cxshltrvwDosyaDblClick(); });
    auto *tree = new QDockWidget(GetLangResText(155), this);
    tree->setObjectName(QStringLiteral("dxdckpnlShell"));
    tree->setWidget(m_cxshltrvwDosya);
    addDockWidget(Qt::BottomDockWidgetArea, tree);
    m_siteDocks.append({tree, DockSite::Host});

    MainReadingsHost *host = m_readingsHost.get();
    m_rawActions = std::make_unique<RawReadoutActions>(*host, m_readingEngine->parser(), m_readingEngine->writers());
    m_rawCommands = new RawReadoutCommands(*m_rawActions, *host, this, this);
    connect(m_rawCommands, &RawReadoutCommands::fileTreeRefreshRequested, this, &TfMain::refreshFileTree);
    // After a reading when no run is active, and at each session's end.
    connect(&m_readingEngine->readDone(), &ReadDoneController::fileTreeRefreshRequested, this,
            &TfMain::refreshRawViews);

    if (!m_dm || !m_meterView)
        return;
    m_rawGrid = new RawReadoutGrid(m_dm->conQDB1().params(), *m_logHub, this);
    m_cxGrdMd = new QTableView(this);
    elideHeaderCaptions(m_cxGrdMd->horizontalHeader());
    m_cxGrdMd->setObjectName(QStringLiteral("cxGrdMd"));
    m_cxGrdMd->setModel(&m_rawGrid->model());
    m_cxGrdMd->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cxGrdMd->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cxGrdMd->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cxGrdMd->setWordWrap(false);
    m_cxGrdMd->verticalHeader()->hide();
    m_cxGrdMd->horizontalHeader()->setStretchLastSection(false);
    m_cxGrdMd->horizontalHeader()->setSectionResizeMode(RawReadoutModel::OkumaTarih,
                                                        QHeaderView::ResizeToContents);
    m_cxGrdMd->horizontalHeader()->setSectionResizeMode(RawReadoutModel::HamVeri, QHeaderView::Stretch);
    m_cxGrdMd->horizontalHeader()->setSectionResizeMode(RawReadoutModel::OkumaTipi,
                                                        QHeaderView::ResizeToContents);

    m_pm2 = new QMenu(m_cxGrdMd);
    m_pm2->setObjectName(QStringLiteral("pm2"));
    QAction *text = m_pm2->addAction(GetLangResText(173));
    text->setObjectName(QStringLiteral("acText"));
    QAction *excel = m_pm2->addAction(GetLangResText(172));
    excel->setObjectName(QStringLiteral("acExcel"));
    connect(text, &QAction::triggered, this, &TfMain::acTextExecute);
    connect(excel, &QAction::triggered, this, &TfMain::acExcelExecute);
    m_cxGrdMd->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_cxGrdMd, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        pm2Popup();
        m_pm2->popup(m_cxGrdMd->viewport()->mapToGlobal(pos));
    });

    auto *raw = new QDockWidget(GetLangResText(156), this);
    raw->setObjectName(QStringLiteral("dxdckpnlSVeri"));
    raw->setWidget(m_cxGrdMd);
    addDockWidget(Qt::BottomDockWidgetArea, raw);
    splitDockWidget(raw, tree, Qt::Horizontal);
    resizeDocks({raw, tree}, {3, 2}, Qt::Horizontal);
    m_siteDocks.append({raw, DockSite::Host});

    // Each raw readout stored reopens the grid.
    connect(host, &MainReadingsHost::meterRawViewReopenRequested, m_rawGrid,
            [grid = m_rawGrid] { grid->reload(QString::fromUtf8("HamVeri görünümü")); });

    // The grid shows the raw readouts of the meter grid's current meter.
    connect(m_meterView->table()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfMain::followSelectedMeter);
    connect(m_meterController, &MeterListController::refreshed, this, &TfMain::followSelectedMeter);
}

void TfMain::followSelectedMeter()
{
    if (!m_rawGrid)
        return;
    const int row = m_meterView->currentModelRow();
    m_rawGrid->setMeter(row >= 0 ? static_cast<int>(m_meterModel->meter(row).Id) : 0);
}

void TfMain::refreshRawViews()
{
    refreshFileTree();
    if (!m_rawGrid)
        return;
    // The rows of the reading that asked are queued to the writers: `Q1`
    // is read once they are in.
    QPointer<RawReadoutGrid> grid(m_rawGrid);
    m_readingEngine->writers().afterQueuedWrites([grid] {
        if (grid)
            grid->reload(QStringLiteral("Oturum kapanisi Q1"));
    });
}

void TfMain::refreshFileTree()
{
    // The model follows the folders it shows by itself; the data folder is
    // made again (and watched again) when it went away.
    const QString folder = dataFolder();
    makeStationFolder(folder);
    m_files->setRootPath(folder);
}

void TfMain::pm2Popup()
{
    makeStationFolder(dataFolder());
    const bool rowChosen = m_cxGrdMd && m_cxGrdMd->currentIndex().isValid();
    for (QAction *action : m_pm2->actions())
        action->setEnabled(rowChosen);
}

void TfMain::acTextExecute()
{
    if (!m_rawGrid)
        return;
    const std::optional<RawReadoutRow> row = m_rawGrid->model().rawRow(m_cxGrdMd->currentIndex().row());
    const std::optional<RawReadoutMeter> meter = currentMeter(m_meterView, m_meterModel);
    if (row && meter)
        m_rawCommands->acTextExecute(*row, *meter);
}

void TfMain::acExcelExecute()
{
    if (!m_rawGrid)
        return;
    const std::optional<RawReadoutRow> row = m_rawGrid->model().rawRow(m_cxGrdMd->currentIndex().row());
    const std::optional<RawReadoutMeter> meter = currentMeter(m_meterView, m_meterModel);
    if (row && meter)
        m_rawCommands->acExcelExecute(*row, *meter, m_manualBar && m_manualBar->gosterChecked());
}

void TfMain::cxshltrvwDosyaDblClick()
{
    const QModelIndex index = m_cxshltrvwDosya->currentIndex();
    if (index.isValid())
        m_rawCommands->cxshltrvwDosyaDblClick(m_files->filePath(index));
}
