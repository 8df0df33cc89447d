/*
 * Shows the watch screen grid and lets the user change which codes and meters it lists. refresh()
 * asks the refresher for cells, and its filled signal takes them to showCells, which sets the
 * model and then the column widths. The choosers load their items directly, while changes go
 * through the m_write runner with a database step and a callback. That callback ends in saved(),
 * which refreshes on success, so a changed choice reaches the grid through a new fill.
 */
#include "readings/ui/views/watch_screen_widget.h"

#include "db/dm_connection.h"
#include "readings/ui/views/meter_chooser_dialog.h"
#include "readings/ui/views/obis_chooser_dialog.h"
#include "readings/ui/views/watch_screen_model.h"
#include "readings/views/view_export.h"
#include "readings/views/watch_choices.h"
#include "readings/views/watch_screen_refresher.h"
#include "util/lang_res.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The width of a text as the sum of its characters' advances, each measured
// once. A fill measures every cell of the grid on the window thread, and
// measuring whole texts costs about 2 µs a cell; a sum of advances is never
// narrower than the text drawn without kerning, which these fonts do not
// apply to digits and punctuation.
class CharAdvances
{
public:
    // The cached advances belong to this one font, so each font needs its own object.
    explicit CharAdvances(const QFont &font) : m_metrics(font) {}

    int width(const QString &text)
    {
        int sum = 0;
        for (const QChar c : text) {
            // A character is measured the first time it appears and looked up afterwards. With
            // digits 7 wide and a dot 4 wide, "11.5" adds up to 7 + 7 + 4 + 7 = 25 from three
            // measurements.
            auto known = m_advances.find(c.unicode());
            if (known == m_advances.end())
                known = m_advances.insert(c.unicode(), m_metrics.horizontalAdvance(c));
            sum += *known;
        }
        return sum;
    }

private:
    QFontMetrics m_metrics;
    QHash<char16_t, int> m_advances;
};

QPushButton *button(QWidget *parent, quint16 caption, quint16 hint)
{
    auto *push = new QPushButton(GetLangResText(caption), parent);
    push->setToolTip(GetLangResText(hint));
    return push;
}

} // namespace

WatchScreenWidget::WatchScreenWidget(DmConnection &connection, WriteRunner write, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_write(std::move(write)), m_model(new WatchScreenModel(this)),
      m_refresher(new WatchScreenRefresher(connection.params(), this)), m_grid(new QTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *addCodes = button(this, 343, 344);
    auto *removeCodeButton = button(this, 345, 346);
    auto *meters = button(this, 347, 348);
    auto *refreshButton = button(this, 349, 350);
    auto *excel = button(this, 332, 351);
    for (QPushButton *push : {addCodes, removeCodeButton, meters, refreshButton, excel})
        bar->addWidget(push);
    bar->addStretch(1);
    layout->addLayout(bar);

    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultSectionSize(130);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setWordWrap(false);
    m_grid->setColumnWidth(0, 200);
    layout->addWidget(m_grid, 1);
    m_model->setCells({});
    // These texts stand in the grid until the first fill arrives. The constructor itself does not
    // call refresh().
    WatchScreenCells empty;
    empty.cells = {QStringList{GetLangResText(352)}, QStringList{GetLangResText(205)}};
    m_model->setCells(empty);

    connect(addCodes, &QPushButton::clicked, this, &WatchScreenWidget::chooseCodes);
    connect(removeCodeButton, &QPushButton::clicked, this, &WatchScreenWidget::removeCode);
    connect(meters, &QPushButton::clicked, this, &WatchScreenWidget::chooseMeters);
    connect(refreshButton, &QPushButton::clicked, this, &WatchScreenWidget::refresh);
    connect(excel, &QPushButton::clicked, this, &WatchScreenWidget::exportGrid);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { showStatusDetails(index.row()); });
    connect(m_refresher, &WatchScreenRefresher::filled, this, &WatchScreenWidget::showCells);
}

void WatchScreenWidget::refresh()
{
    m_refresher->request();
}

void WatchScreenWidget::showCells(const WatchScreenCells &cells)
{
    m_model->setCells(cells);
    // A column is wider than its default when a text needs it: a value is
    // shown whole, never cut. Measured with the model's two fonts, not
    // through the view's per-cell size hints.
    const WatchScreenCells &shown = m_model->cells();
    CharAdvances header(m_model->headerFont());
    CharAdvances cell(m_model->cellFont());
    for (int column = 0; column < shown.columnCount; ++column) {
        // The starting width is a minimum: 250 for the titles, 55 for unit columns, 130 for the
        // rest. A value 150 wide makes its column 150 + 12 = 162, while one of 100 leaves it at
        // 130.
        int width = column == 0 ? 250 : shown.unitColumns.contains(column) ? 55 : 130;
        for (int row = 0; row < shown.rowCount; ++row) {
            // Must match the fonts that the model's data() hands out: row 1 is coloured like a
            // header but drawn in the normal font, so it is measured with that one.
            CharAdvances &advances = row == 0 || column == 0 ? header : cell;
            width = std::max(width, advances.width(shown.at(row, column)) + 12);
        }
        m_grid->setColumnWidth(column, width);
    }
}

// Common end of the three writes. An empty error means success; otherwise the log gets the tag and
// error, and the user sees the warning with the error below it.
void WatchScreenWidget::saved(const QString &logTag, const QString &warning, const QString &error)
{
    if (error.isEmpty()) {
        refresh();
        return;
    }
    if (m_log)
        m_log(QStringLiteral("HATA [%1]: %2").arg(logTag, error));
    auto *box = new QMessageBox(QMessageBox::Warning, GetLangResText(341), warning + QStringLiteral("\r\n") + error,
                                QMessageBox::Ok, this);
    // open() returns at once, so the write's callback is not held up by the message. Nothing keeps
    // a pointer to the box, so it has to delete itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void WatchScreenWidget::chooseCodes()
{
    QList<ObisChoice> items;
    try {
        // An older file gains the store flag of the codes before it is read.
        if (m_ensureDisplaySchema)
            m_ensureDisplaySchema();
        // The hold ends with the try block, before the dialog opens, so it does not last while the
        // user is choosing. If loading throws, no dialog appears.
        ConnectionHold hold(m_connection);
        items = loadObisChoices(hold.db());
    } catch (const std::exception &) {
        return;
    }
    auto *dialog = new ObisChooserDialog(items, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choices are read while accepted is handled, because the dialog deletes itself once
    // closed.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { saveCodes(dialog->choices()); });
    dialog->open();
}

void WatchScreenWidget::saveCodes(const QList<ObisChoice> &chosen)
{
    // The list is captured by value, so the database step does not depend on the dialog or on this
    // call's argument still existing when it runs.
    m_write(QStringLiteral("Ekran OBIS kaydet"), [chosen](Database &db) { saveObisChoices(db, chosen); },
            [this](const QString &error) {
                saved(QStringLiteral("Ekran OBIS kaydet"),
                      QStringLiteral("OBIS listesi kaydedilemedi, okuma devam ederken tekrar deneyin."), error);
            });
}

void WatchScreenWidget::removeCode()
{
    const int row = m_grid->currentIndex().row();
    // Rows 0 and 1 are header rows, and with no current cell the row is -1; this test turns away
    // both.
    if (row <= 1)
        return;
    // The code is taken out of the title in column 0. A row whose title yields no code cannot be
    // removed.
    const QString code = watchRowCode(m_model->cells().at(row, 0));
    if (code.isEmpty())
        return;
    const QString question = GetLangResText(357).replace(QStringLiteral("%s"), code);
    if (QMessageBox::question(this, GetLangResText(345), question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_write(QStringLiteral("Ekran OBIS sil"), [code](Database &db) { removeObisChoice(db, code); },
            [this](const QString &error) {
                saved(QStringLiteral("Ekran OBIS sil"), QStringLiteral("OBIS silinemedi, tekrar deneyin."), error);
            });
}

void WatchScreenWidget::chooseMeters()
{
    QList<MeterChoice> items;
    try {
        ConnectionHold hold(m_connection);
        items = loadMeterChoices(hold.db());
    } catch (const std::exception &) {
        return;
    }
    MeterChooserDialog dialog(items, this);
    // exec() waits for the answer, unlike the code chooser, so the dialog can live on the stack
    // and be read after it closes. Cancelling writes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<MeterChoice> chosen = dialog.choices();
    m_write(QStringLiteral("Ekran sayac kaydet"), [chosen](Database &db) { saveMeterChoices(db, chosen); },
            [this](const QString &error) {
                saved(QStringLiteral("Ekran sayac kaydet"), QStringLiteral("Sayaç listesi kaydedilemedi, tekrar deneyin."),
                      error);
            });
}

void WatchScreenWidget::exportGrid()
{
    try {
        const QString path = watchScreenExportPath(QDateTime::currentDateTime());
        // Writes the cells now in the grid without reading the database again. If writing throws,
        // the opening step is skipped and the error is shown.
        writeWatchScreenXlsx(path, m_model->cells());
        if (m_openFile)
            m_openFile(path);
    } catch (const std::exception &error) {
        QMessageBox::warning(this, GetLangResText(332), QString::fromUtf8(error.what()));
    }
}

void WatchScreenWidget::showStatusDetails(int row)
{
    // Rows without details give an empty text, so a double click on them does nothing. The row
    // alone matters, not the column clicked.
    const QString details = watchStatusDetails(m_model->cells(), row, GetLangResDil());
    if (details.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Information, watchRowCode(m_model->cells().at(row, 0)), details,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->open();
}
