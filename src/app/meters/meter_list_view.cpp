/*
 * Builds the meter grid on screen and turns clicks into calls on the model and the controller. A
 * sort and filter proxy sits between model and table, so indexes from the table are proxy indexes
 * and are mapped to source rows before the model or the controller sees them. Storing and deleting
 * run through the controller, whose signals come back here as column fitting, an error box or
 * sorting switched on again. Warnings, errors and the delete question share one box slot, and a
 * newer box replaces the one before it.
 */
#include "app/meters/meter_list_view.h"

#include "app/meters/meter_column_delegate.h"
#include "app/meters/meter_filter_proxy.h"
#include "app/meters/meter_filter_row.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_rules.h"
#include "platform/ui/header_fit.h"
#include "util/lang_res.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Numbers other than 1 and 2 fall back to the Turkish text, so a `dil` of 7 gives `tr`. The
// literals hold UTF-8, hence the conversion.
QString pick(int dil, const char *tr, const char *en, const char *de)
{
    return QString::fromUtf8(dil == 1 ? en : dil == 2 ? de : tr);
}

} // namespace

// Model and controller are kept as references and must outlive the view. The order of the steps
// counts: the proxy needs its source, then the table needs the proxy, and only then can the filter
// row and the selection connection be set up.
MeterListView::MeterListView(MeterListModel &model, MeterListController &controller, int dil, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_controller(controller)
    , m_dil(dil)
{
    setObjectName(QStringLiteral("cxGrid2"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_bar = new QToolBar(this);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *add = m_bar->addAction(pick(dil, "Yeni Sayaç Ekleyin", "Add New Meter", "Neuen Zähler hinzufügen"));
    add->setObjectName(QStringLiteral("acMeterNew"));
    QAction *store = m_bar->addAction(pick(dil, "Kaydet", "Save", "Speichern"));
    store->setObjectName(QStringLiteral("acMeterPost"));
    QAction *remove = m_bar->addAction(pick(dil, "Sil", "Delete", "Löschen"));
    remove->setObjectName(QStringLiteral("acMeterDelete"));
    QAction *reload = m_bar->addAction(pick(dil, "Yenile", "Refresh", "Aktualisieren"));
    reload->setObjectName(QStringLiteral("acMeterRefresh"));
    connect(add, &QAction::triggered, this, &MeterListView::addMeter);
    connect(store, &QAction::triggered, this, &MeterListView::storeMeter);
    connect(remove, &QAction::triggered, this, &MeterListView::deleteCurrentMeter);
    connect(reload, &QAction::triggered, &m_controller, &MeterListController::refresh);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("cxGDBTV2SearchPanel"));
    m_search->setPlaceholderText(pick(dil, "Aranacak veri girin", "Enter text to search", "Suchtext eingeben"));
    m_search->setClearButtonEnabled(true);

    m_proxy = new MeterFilterProxy(this);
    m_proxy->setSourceModel(&m_model);
    connect(m_search, &QLineEdit::textChanged, m_proxy, &MeterFilterProxy::setSearchText);

    m_table = new QTableView(this);
    elideHeaderCaptions(m_table->horizontalHeader());
    m_table->setObjectName(QStringLiteral("cxGDBTV2"));
    // setModel gives the table a new selection model, so the connection to selectionModel()
    // further down has to come after this call.
    m_table->setModel(m_proxy);
    m_table->setItemDelegate(new MeterColumnDelegate(m_model, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click warns; editing starts with a click on the selected
    // cell or by typing.
    m_table->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(0, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Captions drawn bold for the selected row would not fit their columns.
    m_table->horizontalHeader()->setHighlightSections(false);
    // Row height follows the font: a text height of 16 pixels gives rows of 24.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    connect(m_table, &QTableView::doubleClicked, this, &MeterListView::cxGDBTV2CellDblClick);

    m_filterRow = new MeterFilterRow(*m_table, *m_proxy,
                                     pick(dil, "Filitre tanımını giriniz", "Enter a filter", "Filter eingeben"), this);

    layout->addWidget(m_bar);
    layout->addWidget(m_filterRow);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_search);

    // Leaving an edited row stores it.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // A move within one row does not emit this signal. Both indexes are proxy rows and
                // are mapped before comparing, since sorting can put source row 0 on any line. A
                // current index that is not valid counts as leaving the row.
                const std::optional<int> edited = m_model.editedRow();
                if (!edited || !previous.isValid())
                    return;
                if (m_proxy->mapToSource(previous).row() == *edited
                    && (!current.isValid() || m_proxy->mapToSource(current).row() != *edited))
                    m_controller.QMeterPost();
            });
    connect(&m_model, &MeterListModel::opticChosen, this, [this](const QString &comType) {
        const MeterWarning warning = opticSpeedWarning(comType, m_dil);
        showBox(QMessageBox::Warning, warning.caption, warning.text);
    });
    connect(&m_controller, &MeterListController::storeFailed, this,
            [this](const QString &message) { showBox(QMessageBox::Critical, QStringLiteral("Vemra-Lok"), message); });
    connect(&m_controller, &MeterListController::refreshed, this, [this] {
        fitColumns();
    });
    // A first fit at construction, so captions and editors have their room before any `refreshed`
    // arrives.
    fitColumns();
    // A stored new row takes its place in the sorted list.
    connect(&m_controller, &MeterListController::posted, this, [this] { m_table->setSortingEnabled(true); });
}

// Measures contents first, then raises columns that are narrower than their list editor: 60 pixels
// with an editor of 90 becomes 90, while 120 stays. The filter row is laid out last, when the
// widths are final.
void MeterListView::fitColumns()
{
    m_table->resizeColumnsToContents();
    // A drop-down column stays wide enough for its editor, rows or none.
    for (int column = 0; column < m_proxy->columnCount(); ++column) {
        const int editor = MeterColumnDelegate::listEditorWidth(column, m_table);
        if (m_table->columnWidth(column) < editor)
            m_table->setColumnWidth(column, editor);
    }
    m_filterRow->relayout();
}

int MeterListView::currentModelRow() const
{
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

// The waiting edit is handed to the controller first because the model tracks only one edited row.
// The row number returned by the model is a source row and must be mapped before the table can
// select it.
void MeterListView::addMeter()
{
    if (m_model.editedRow())
        m_controller.QMeterPost();
    // Clearing the text also resets the proxy's search through textChanged; an empty new row would
    // hardly match a search still in force.
    m_search->clear();
    m_table->setSortingEnabled(false); // the new row stays on top while it is edited
    const int row = m_model.insertNewRow();
    const QModelIndex first = m_proxy->mapFromSource(m_model.index(row, 0));
    m_table->setCurrentIndex(first);
    m_table->edit(first);
}

// A click on a tool button does not take the focus from an open editor. Without the explicit move,
// the text being typed would not be in the model when the post runs.
void MeterListView::storeMeter()
{
    m_table->setFocus(); // an open editor loses the focus and commits
    m_controller.QMeterPost();
}

// The question does not block: this method returns while the box is still open, and the deletion
// happens in the handler of `finished`.
void MeterListView::deleteCurrentMeter()
{
    const int row = currentModelRow();
    if (row < 0)
        return;
    const MeterRow &meter = m_model.meter(row);
    const QString text =
        pick(m_dil, "%1 seri numaralı sayaç ve bütün okumaları silinecek. Devam edilsin mi?",
             "The meter %1 and all of its readings will be deleted. Continue?",
             "Der Zähler %1 und alle seine Auslesungen werden gelöscht. Fortfahren?")
            .arg(meter.SerialNumber.isEmpty() ? QStringLiteral("-") : meter.SerialNumber);
    showBox(QMessageBox::Question, pick(m_dil, "Sayaç Sil", "Delete Meter", "Zähler löschen"), text);
    // showBox has just created and opened the box with an OK button; the buttons are exchanged
    // before control returns to the event loop.
    m_box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    m_box->setDefaultButton(QMessageBox::No);
    // The id is copied because `meter` refers into the model's rows, which a refresh may replace
    // while the question is open.
    const qint64 id = meter.Id;
    connect(m_box, &QMessageBox::finished, this, [this, id](int result) {
        if (result != QMessageBox::Yes)
            return;
        // Looked up again by id, as rows may have moved: a meter at row 3 is at row 4 once a newer
        // one is listed above it.
        const int at = m_model.rowOfId(id);
        m_controller.QMeterDelete(at >= 0 ? at : currentModelRow());
    });
}

void MeterListView::cxGDBTV2CellDblClick()
{
    const MeterWarning warning = serialNumberWarning(m_dil);
    showBox(QMessageBox::Warning, warning.caption, warning.text);
}

QMessageBox *MeterListView::messageBox() const
{
    return m_box;
}

// An older box is discarded without emitting `finished`, so a delete question that gets replaced
// deletes nothing. `icon` is an int because the header only forward-declares QMessageBox and
// cannot name its enum.
void MeterListView::showBox(int icon, const QString &caption, const QString &text)
{
    if (m_box)
        m_box->deleteLater();
    m_box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), caption, text, QMessageBox::Ok, this);
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    // Set before open(), since changing window flags hides a window already shown.
    m_box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // open() returns at once, which lets callers still change buttons and connect to the box.
    m_box->open();
}
