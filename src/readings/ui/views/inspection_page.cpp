/*
 * Builds a page for browsing one meter's readings and passes user input to the presenter, which
 * supplies the models. A new current row in the meter list calls showMeter, and a reset of a
 * pane's model makes its grid size its columns again. In the other direction, the presenter's
 * rangeChanged, editorsChanged and meterShown signals update the date edits, the combo boxes and
 * the list selection. The flags m_syncingEditors and m_syncingProfile break the loops these two
 * directions would otherwise form.
 */
#include "readings/ui/views/inspection_page.h"

#include "platform/ui/header_fit.h"
#include "readings/osf_export.h"
#include "util/lang_res.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

using Pane = InspectionPresenter::Pane;

// Tab order of the panes.
const QList<Pane> kTabPanes{Pane::Index, Pane::ScreenLog, Pane::Profile, Pane::Osf, Pane::Events,
                            Pane::Notifications};

// The width of each column: its own, or what its caption and its widest
// value need, at most 400 pixels. One text per column is measured, whatever
// the number of rows: the rows noted their widest values as they were read.
void applyColumns(QTableView *view, const ViewRowsModel *model)
{
    const QHeaderView *header = view->horizontalHeader();
    // The style's header margin counts on both sides, plus 8 pixels: a margin of 4 gives 2 * 4 + 8
    // = 16.
    const int captionMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
    const QFontMetrics cellFont = view->fontMetrics();
    const QLocale locale = view->locale();
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(view->itemDelegate());
    for (int column = 0; column < model->columns().size(); ++column) {
        const ViewColumn &shown = model->columns()[column];
        view->setColumnHidden(column, !shown.visible);
        const int caption = header->fontMetrics().horizontalAdvance(shown.caption) + captionMargin;
        const QVariant widest = model->widestValue(column);
        // The delegate turns the value into the text that is painted, with numbers in the view's
        // locale, so the width fits what is drawn and not the raw value.
        const QString text = delegate ? delegate->displayText(widest, locale) : widest.toString();
        const int value = widest.isValid() ? cellFont.horizontalAdvance(text) + cellMargin : 0;
        // A column of width 60 whose value needs 90 and caption 120 becomes 120. The cap comes
        // last, so it also limits a caption or a preset width above 400.
        view->setColumnWidth(column, qMin(qMax(qMax(shown.width, value), caption), 400));
    }
}

// Makes a read-only grid that selects one whole row at a time. setModel creates the view's
// selection model, so callers connect to selectionModel() only after this returns.
QTableView *makeGrid(QWidget *parent, QAbstractItemModel *model)
{
    auto *view = new QTableView(parent);
    elideHeaderCaptions(view->horizontalHeader());
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->hide();
    // Captions drawn bold for the selected row would not fit their columns.
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

// Both numbers are language resource ids, the first for the caption and the second for the
// tooltip.
QPushButton *button(QWidget *parent, quint16 caption, quint16 hint)
{
    auto *push = new QPushButton(GetLangResText(caption), parent);
    push->setToolTip(GetLangResText(hint));
    return push;
}

} // namespace

InspectionPage::InspectionPage(DmConnection &connection, QWidget *parent)
    : QWidget(parent), m_presenter(new InspectionPresenter(connection, this))
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QWidget(this);
    buildEditors(bar);
    layout->addWidget(bar);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(GetLangResText(386), left));
    auto *proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(m_presenter->model(Pane::MeterList));
    // Key column -1 lets the filter look in all columns, so a row stays when any of its values
    // contains the typed text.
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_meterList = makeGrid(left, proxy);
    // Called with the source model because the view itself holds the proxy. The column numbers
    // agree, as the proxy filters rows and leaves columns alone.
    applyColumns(m_meterList, m_presenter->model(Pane::MeterList));
    leftLayout->addWidget(m_meterList);
    auto *find = new QLineEdit(left);
    find->setPlaceholderText(QStringLiteral("Aranacak veri girin"));
    find->setClearButtonEnabled(true);
    // The text is matched literally, so a dot or bracket has no pattern meaning, and clearing the
    // field brings all rows back.
    connect(find, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    leftLayout->addWidget(find);
    left->setMinimumWidth(273);

    m_tabs = new QTabWidget(split);
    // Tabs must be added in the order of kTabPanes: activePane, setActivePane and updateEditors
    // translate between tab index and pane through that list alone.
    m_tabs->addTab(addGrid(m_tabs, Pane::Index), GetLangResText(387));
    m_tabs->addTab(addGrid(m_tabs, Pane::ScreenLog), GetLangResText(360));
    // The two profile grids share one tab, which is why RawProfile has no entry of its own in
    // kTabPanes.
    auto *profileSplit = new QSplitter(Qt::Vertical, m_tabs);
    m_profileGrid = addGrid(profileSplit, Pane::Profile);
    m_rawProfileGrid = addGrid(profileSplit, Pane::RawProfile);
    profileSplit->setSizes({161, 300});
    m_tabs->addTab(profileSplit, GetLangResText(46));
    m_tabs->addTab(addGrid(m_tabs, Pane::Osf), QStringLiteral("OSF"));
    m_tabs->addTab(addGrid(m_tabs, Pane::Events), GetLangResText(388));
    m_tabs->addTab(addGrid(m_tabs, Pane::Notifications), QStringLiteral("Bildirim"));
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // Connected after the tabs are in, because the first addTab already changes the current index.
    // The updateEditors call at the end of the constructor sets the starting state instead.
    connect(m_tabs, &QTabWidget::currentChanged, this, &InspectionPage::updateEditors);
    connect(m_meterList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &InspectionPage::meterListFocusChanged);
    // The two grids follow each other, so each has its own connection with the roles swapped.
    connect(m_profileGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { coupleProfileGrids(m_profileGrid, m_rawProfileGrid); });
    connect(m_rawProfileGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { coupleProfileGrids(m_rawProfileGrid, m_profileGrid); });
    connect(m_presenter, &InspectionPresenter::rangeChanged, this, &InspectionPage::showRange);
    connect(m_presenter, &InspectionPresenter::editorsChanged, this, &InspectionPage::syncEditorsFromPresenter);
    connect(m_presenter, &InspectionPresenter::meterShown, this, [this, proxy](int meterId) {
        const int row = m_presenter->model(Pane::MeterList)->findRow(QStringLiteral("Id"), QString::number(meterId));
        if (row < 0)
            return;
        // The row found is a source row, and the view needs a proxy row: source row 5 is proxy row
        // 0 when the filter hides the five rows before it. A meter the filter hides maps to an
        // invalid index, and the selection then stays where it was.
        const QModelIndex index = proxy->mapFromSource(m_presenter->model(Pane::MeterList)->index(row, 0));
        if (index.isValid())
            m_meterList->setCurrentIndex(index);
    });
    // Nothing is read for the page before it is shown.
    m_presenter->setShown(false);
    // The signals connected above report later changes only, so the current range, lists and
    // editor visibility are fetched once here.
    showRange(m_presenter->rangeStart(), m_presenter->rangeEnd());
    syncEditorsFromPresenter();
    updateEditors();
}

void InspectionPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt also sends this event when a hidden parent is shown again, so the presenter follows the
    // page's visibility each time and not just at the first show.
    m_presenter->setShown(true);
}

void InspectionPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_presenter->setShown(false);
}

void InspectionPage::buildEditors(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto *show = button(bar, 328, 328);
    row->addWidget(show);
    row->addWidget(new QLabel(GetLangResText(325), bar));
    m_start = new QDateEdit(bar);
    m_start->setCalendarPopup(true);
    m_start->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_start->setToolTip(GetLangResText(404));
    row->addWidget(m_start);
    row->addWidget(new QLabel(GetLangResText(176), bar));
    m_end = new QDateEdit(bar);
    m_end->setCalendarPopup(true);
    m_end->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_end->setToolTip(GetLangResText(405));
    row->addWidget(m_end);
    m_intervalLabel = new QLabel(GetLangResText(406), bar);
    row->addWidget(m_intervalLabel);
    m_interval = new QComboBox(bar);
    m_interval->setToolTip(GetLangResText(407));
    m_interval->setMinimumWidth(80);
    row->addWidget(m_interval);
    m_filterLabel = new QLabel(GetLangResText(390), bar);
    row->addWidget(m_filterLabel);
    m_filter = new QComboBox(bar);
    m_filter->setToolTip(GetLangResText(360) + QStringLiteral(" - ") + GetLangResText(390));
    m_filter->setMinimumWidth(150);
    m_filter->setMaxVisibleItems(20);
    row->addWidget(m_filter);
    row->addStretch(1);
    auto *osfSheet = button(bar, 399, 400);
    row->addWidget(osfSheet);
    auto *excel = button(bar, 401, 402);
    row->addWidget(excel);

    // The date edits have no change handler of their own: a new date has no effect on the panes
    // until this button is pressed.
    connect(show, &QPushButton::clicked, this, [this] { m_presenter->applyDates(m_start->date(), m_end->date()); });
    connect(m_interval, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_syncingEditors)
            m_presenter->setIntervalText(text);
    });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_syncingEditors)
            m_presenter->setFilterIndex(index);
    });
    connect(osfSheet, &QPushButton::clicked, this, &InspectionPage::exportOsfSheet);
    connect(excel, &QPushButton::clicked, this, &InspectionPage::exportActivePane);
}

// Sizes the columns at once and again after each model reset. The view is the connection's
// context, so the handler goes away with the view it captured.
QTableView *InspectionPage::addGrid(QWidget *parent, Pane pane)
{
    ViewRowsModel *model = m_presenter->model(pane);
    QTableView *view = makeGrid(parent, model);
    applyColumns(view, model);
    // Captions that change with the data (the OSF and profile channels) come
    // with the rows, in the same reset.
    connect(model, &QAbstractItemModel::modelReset, view, [view, model] { applyColumns(view, model); });
    return view;
}

// Keyboard focus comes before the tab: while the meter list has it, the list is the active pane
// whatever tab is in front. RawProfile is returned only when its grid has focus and the profile
// tab is current. A tab index outside the list, such as -1, falls back to Notifications.
Pane InspectionPage::activePane() const
{
    if (m_meterList->hasFocus())
        return Pane::MeterList;
    const Pane pane = kTabPanes.value(m_tabs->currentIndex(), Pane::Notifications);
    if (pane == Pane::Profile && m_rawProfileGrid->hasFocus())
        return Pane::RawProfile;
    return pane;
}

void InspectionPage::setActivePane(Pane pane)
{
    // RawProfile leads to the profile tab. MeterList has no tab, so indexOf gives -1 and the
    // current tab stays. Focus is not moved in either case.
    const qsizetype tab = kTabPanes.indexOf(pane == Pane::RawProfile ? Pane::Profile : pane);
    if (tab >= 0)
        m_tabs->setCurrentIndex(static_cast<int>(tab));
}

void InspectionPage::updateEditors()
{
    // Asks the tab and not activePane(), so focus in the meter list does not change which editors
    // are visible. On the OSF tab the interval shows and the filter hides; on the events tab both
    // hide.
    const Pane pane = kTabPanes.value(m_tabs->currentIndex(), Pane::Notifications);
    const bool filter = pane == Pane::ScreenLog;
    const bool interval = pane == Pane::Osf || pane == Pane::Profile;
    m_filterLabel->setVisible(filter);
    m_filter->setVisible(filter);
    m_intervalLabel->setVisible(interval);
    m_interval->setVisible(interval);
}

void InspectionPage::syncEditorsFromPresenter()
{
    // Clearing and refilling a combo box emits its change signals. Without this flag the empty
    // text, index -1 and the first item would be sent to the presenter as user choices, before its
    // real values are set below.
    m_syncingEditors = true;
    m_interval->clear();
    m_interval->addItems(m_presenter->intervalItems());
    m_interval->setCurrentText(m_presenter->intervalText());
    m_filter->clear();
    m_filter->addItems(m_presenter->filterItems());
    m_filter->setCurrentIndex(m_presenter->filterIndex());
    m_syncingEditors = false;
}

void InspectionPage::showRange(const QDateTime &from, const QDateTime &to)
{
    // Only the days are shown; the times of the range are dropped.
    m_start->setDate(from.date());
    m_end->setDate(to.date());
}

void InspectionPage::meterListFocusChanged()
{
    const QModelIndex current = m_meterList->currentIndex();
    if (!current.isValid() || !m_presenter->isReady())
        return;
    // The cast holds because the constructor gives this list a proxy. The current row counts
    // filtered rows, so it is mapped back before the id is read; otherwise an active filter would
    // open another meter.
    const auto *proxy = static_cast<const QSortFilterProxyModel *>(m_meterList->model());
    const int sourceRow = proxy->mapToSource(current).row();
    m_presenter->showMeter(m_presenter->model(Pane::MeterList)->rows().value(sourceRow, QStringLiteral("Id")).toInt());
}

// Moves the second grid to the row with the same MeterDateTime as the current row of the first.
// The label is compared because row numbers need not agree between the two grids. Without a match
// the second grid keeps its row.
void InspectionPage::coupleProfileGrids(QTableView *from, QTableView *to)
{
    if (m_syncingProfile || !m_presenter->isReady() || !from->currentIndex().isValid())
        return;
    // setCurrentIndex below fires the target's own signal, which calls this method again with the
    // grids swapped. The flag stops that call, which could otherwise move the first grid to
    // another row with the same label.
    m_syncingProfile = true;
    const auto *source = static_cast<const ViewRowsModel *>(from->model());
    const auto *target = static_cast<const ViewRowsModel *>(to->model());
    const QString label = source->rows().value(from->currentIndex().row(), QStringLiteral("MeterDateTime")).toString();
    const int row = target->findRow(QStringLiteral("MeterDateTime"), label);
    if (row >= 0)
        to->setCurrentIndex(target->index(row, 0));
    m_syncingProfile = false;
}

void InspectionPage::exportActivePane()
{
    try {
        const QString path = m_presenter->exportPane(activePane(), QDateTime::currentDateTime());
        // An empty path means there is no file to open, and no message is shown for it.
        if (!path.isEmpty() && m_openFile)
            m_openFile(path);
    } catch (const std::exception &error) {
        QMessageBox::warning(this, GetLangResText(401), QString::fromUtf8(error.what()));
    }
}

// The sheet is prepared from the start date alone; the end date plays no part. The OSF tab comes
// to the front even when the presenter reports not ready, while the exporter runs only on a
// prepared request.
void InspectionPage::exportOsfSheet()
{
    try {
        OsfExportRequest request;
        const bool ready = m_presenter->prepareOsfSheet(m_start->date(), request);
        setActivePane(Pane::Osf);
        if (ready && m_exportOsfSheet)
            m_exportOsfSheet(request);
    } catch (const std::exception &error) {
        QMessageBox::warning(this, GetLangResText(399), QString::fromUtf8(error.what()));
    }
}
