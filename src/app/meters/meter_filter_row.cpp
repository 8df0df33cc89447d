/*
 * Lays a line of edits over the grid's columns and passes what is typed to the proxy, one column
 * filter per edit. The header's and the scroll bar's signals, and the row's own resizing, lead to
 * relayout, which computes each edit's place afresh from the header. Text and focus changes lead
 * to updatePrompt, which shows the prompt only while the whole row is idle.
 */
#include "app/meters/meter_filter_row.h"

#include "app/meters/meter_filter_proxy.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

MeterFilterRow::MeterFilterRow(QTableView &table, MeterFilterProxy &proxy, const QString &prompt, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
    , m_proxy(proxy)
{
    setObjectName(QStringLiteral("cxGDBTV2FilterRow"));
    // The columns are counted once, so the proxy needs its source model before this row is built;
    // without one no edit is made.
    const int columns = proxy.columnCount();
    for (int column = 0; column < columns; ++column) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QStringLiteral("cxGDBTV2Filter%1").arg(column));
        line->setFrame(false);
        line->setClearButtonEnabled(true);
        // Focus changes have no signal in QLineEdit; eventFilter picks them up for the prompt.
        line->installEventFilter(this);
        connect(line, &QLineEdit::textChanged, this, [this, column](const QString &text) {
            m_proxy.setColumnFilter(column, text);
            updatePrompt();
        });
        m_edits.push_back(line);
    }
    // The prompt lies over the row and lets every click through to the edit below.
    m_prompt = new QLabel(prompt, this);
    m_prompt->setObjectName(QStringLiteral("cxGDBTV2FilterPrompt"));
    m_prompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prompt->setForegroundRole(QPalette::PlaceholderText);
    m_prompt->setIndent(4);

    QHeaderView *header = m_table.horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &MeterFilterRow::relayout);
    connect(header, &QHeaderView::sectionMoved, this, &MeterFilterRow::relayout);
    connect(header, &QHeaderView::geometriesChanged, this, &MeterFilterRow::relayout);
    connect(m_table.horizontalScrollBar(), &QScrollBar::valueChanged, this, &MeterFilterRow::relayout);
    updatePrompt();
}

QLineEdit *MeterFilterRow::edit(int column) const
{
    return column >= 0 && column < static_cast<int>(m_edits.size()) ? m_edits[static_cast<std::size_t>(column)]
                                                                    : nullptr;
}

QString MeterFilterRow::prompt() const
{
    return m_prompt->text();
}

QSize MeterFilterRow::sizeHint() const
{
    // One edit's height sets the row's height; with no edits the font's height plus 6 stands in.
    const int height = m_edits.empty() ? fontMetrics().height() + 6 : m_edits.front()->sizeHint().height();
    return {QWidget::sizeHint().width(), height};
}

void MeterFilterRow::relayout()
{
    const QHeaderView *header = m_table.horizontalHeader();
    // The edits start where the grid's cells start (after its row header).
    const int left = m_table.viewport()->mapTo(&m_table, QPoint(0, 0)).x();
    const int height = this->height();
    for (int column = 0; column < static_cast<int>(m_edits.size()); ++column) {
        QLineEdit *line = m_edits[static_cast<std::size_t>(column)];
        if (header->isSectionHidden(column)) {
            line->hide();
            continue;
        }
        const int x = left + header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        // One pixel is left free at the right: a column 80 wide at viewport position 100, with
        // left at 40, gets x 140 and width 79.
        line->setGeometry(x, 0, qMax(0, width - 1), height);
        // A column scrolled out to the left is hidden: with left 40, position -100 and size 80 it
        // ends at 20, which is not beyond 40.
        line->setVisible(x + width > left && x < this->width());
    }
    m_prompt->setGeometry(left, 0, qMax(0, this->width() - left), height);
}

void MeterFilterRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool MeterFilterRow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt moves the focus before it sends these events, so hasFocus() already gives the new state.
    // The event itself is passed on.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updatePrompt();
    return QWidget::eventFilter(watched, event);
}

void MeterFilterRow::updatePrompt()
{
    bool typing = m_proxy.hasColumnFilters();
    // An edit holding only blanks sets no filter in the proxy, yet its text still has to keep the
    // prompt away.
    for (const QLineEdit *line : m_edits)
        typing = typing || line->hasFocus() || !line->text().isEmpty();
    m_prompt->setVisible(!typing);
    if (!typing)
        m_prompt->raise();
}
