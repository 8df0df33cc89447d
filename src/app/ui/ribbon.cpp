/*
 * Builds a tab bar over stacked pages and keeps the page area just as high as the shown tab's
 * groups need. Each page has a GroupFlow layout that wraps groups into rows; the same place()
 * routine measures the height and sets the positions. A tab change passes through the tab bar's
 * signal, which switches the page, fits the height and reports the change before and after.
 * Resizing, showing and layout requests of the shown page fit the height again. Tab bar, pages and
 * group rows share one index, so addTab must extend all three together.
 */
#include "app/ui/ribbon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The groups of a tab side by side, at the width each asks for; a group that
// would pass the right edge starts a new row, so that no group has to fold
// its buttons away behind a chevron.
class GroupFlow final : public QLayout
{
public:
    explicit GroupFlow(QWidget *parent)
        : QLayout(parent)
    {
    }
    // The items must be deleted here, while this class's takeAt() can still be called; the group
    // widgets belong to the page.
    ~GroupFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    // Gives null past the end, which is how Qt's walk over a layout's items knows to stop.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    // The height the groups need at a width (the ribbon sizes its page by
    // the active tab's need, not by the tallest of all tabs).
    int neededHeight(int width) const { return place(QRect(0, 0, width, 0), false); }
    // The size with all groups in one row. Groups 100 and 50 wide with spacing 6 and margins of 2
    // ask for 100 + 6 + 50 + 4 = 160.
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
            height = qMax(height, item->sizeHint().height());
        }
        return {width + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    // Only as wide as the widest single group, so the ribbon can be narrowed until each group has
    // a row of its own.
    QSize minimumSize() const override
    {
        const QMargins m = contentsMargins();
        QSize least;
        for (QLayoutItem *item : m_items) {
            if (!item->isEmpty())
                least = least.expandedTo(item->sizeHint());
        }
        return {least.width() + m.left() + m.right(), least.height() + m.top() + m.bottom()};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Lays the groups out row by row; returns the height used.
    int place(const QRect &rect, bool apply) const
    {
        // Only the position and width of the rectangle matter below, so neededHeight() can pass a
        // height of 0.
        const QRect area = rect.marginsRemoved(contentsMargins());
        const int gap = qMax(0, spacing());
        QList<QLayoutItem *> row;
        int x = area.x();
        int y = area.y();
        int rowHeight = 0;
        // A row is placed only once it is complete, because each of its groups gets the height of
        // the tallest one.
        const auto finishRow = [&] {
            if (apply) {
                int left = area.x();
                for (QLayoutItem *item : row) {
                    item->setGeometry(QRect(left, y, item->sizeHint().width(), rowHeight));
                    left += item->sizeHint().width() + gap;
                }
            }
            row.clear();
        };
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            // right() is the last pixel inside, hence the + 1. At width 200 with margins of 2 the
            // limit is 198: after a group of 100 and a gap of 6 the next starts at 108, so 90
            // still fits and 91 wraps. A group wider than the whole area stays in its row when it
            // is the first there, so no empty row arises.
            if (!row.isEmpty() && x + hint.width() > area.right() + 1) {
                // Uses the present y and rowHeight, so it must run before they move on to the next
                // row.
                finishRow();
                y += rowHeight + gap;
                x = area.x();
                rowHeight = 0;
            }
            row.append(item);
            x += hint.width() + gap;
            rowHeight = qMax(rowHeight, hint.height());
        }
        finishRow();
        const QMargins m = contentsMargins();
        // y started below the top margin, so only the bottom one is added. Two rows of 80 with gap
        // 6 and margins of 2 give 88 + 80 + 2 = 170.
        return y + rowHeight - rect.y() + m.bottom();
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dxrbn1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("dxrbn1ApplicationMenu"));
    m_appButton->setText(QStringLiteral("Vemra-Lok"));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_appButton->setMinimumWidth(m_appButton->fontMetrics().horizontalAdvance(m_appButton->text()) + 32);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("dxrbn1Tabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    top->addWidget(m_appButton);
    top->addWidget(m_tabs, 1);
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    m_pages->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_pages);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab < 0 || tab == m_current)
            return;
        // Listeners still find the old page and currentTab() here, although the tab bar has
        // already moved on.
        Q_EMIT tabChanging(tab);
        m_current = tab;
        m_pages->setCurrentIndex(tab);
        fitPageHeight();
        Q_EMIT tabChanged(tab);
    });
}

int Ribbon::addTab(const char *objectName, const QString &caption)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QLatin1String(objectName));
    page->installEventFilter(this); // a group shown or hidden re-fits the page
    auto *row = new GroupFlow(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(6);
    m_groupRows.push_back(row);
    m_pages->addWidget(page);
    const QSignalBlocker block(m_tabs); // the first tab becomes current without a change event
    const int index = m_tabs->addTab(caption);
    // The blocked signal would have set this, so it is set by hand; the first tab therefore raises
    // neither tabChanging nor tabChanged.
    if (m_current < 0)
        m_current = index;
    return index;
}

QToolBar *Ribbon::addGroup(int tab, const char *objectName, const QString &caption)
{
    // at() throws for an index that addTab() has not returned, including a negative one, which
    // turns into a huge number.
    QLayout *row = m_groupRows.at(static_cast<std::size_t>(tab));
    auto *group = new QFrame(page(tab));
    group->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(2, 2, 2, 1);
    column->setSpacing(0);
    auto *bar = new QToolBar(caption, group);
    bar->setObjectName(QLatin1String(objectName));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    auto *label = new QLabel(caption, group);
    label->setObjectName(QLatin1String(objectName) + QStringLiteral("Caption"));
    label->setAlignment(Qt::AlignHCenter);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    // The tool bar takes the spare height, so the captions of a row's groups line up at the
    // bottom.
    column->addWidget(bar, 1);
    column->addWidget(label);
    row->addWidget(group);
    return bar;
}

void Ribbon::fitPageHeight()
{
    const QWidget *current = m_pages->currentWidget();
    // GroupFlow has no Q_OBJECT of its own, so qobject_cast cannot pick it out. Null here also
    // covers a ribbon without tabs.
    const auto *flow = current ? dynamic_cast<const GroupFlow *>(current->layout()) : nullptr;
    if (!flow)
        return;
    const int width = m_pages->contentsRect().width();
    const int height = flow->neededHeight(width > 0 ? width : m_pages->sizeHint().width());
    // What the frame adds around the contents: with 1 pixel above and below, a needed height of
    // 170 becomes 172.
    const int frame = m_pages->height() - m_pages->contentsRect().height();
    m_pages->setFixedHeight(height + qMax(0, frame));
}

void Ribbon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPageHeight();
}

bool Ribbon::eventFilter(QObject *watched, QEvent *event)
{
    // Hidden pages are passed over, as their height is worked out when their tab becomes current.
    if (event->type() == QEvent::LayoutRequest && watched == m_pages->currentWidget())
        fitPageHeight();
    return QWidget::eventFilter(watched, event);
}

void Ribbon::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first tab becomes current without a signal, so its page may not have been fitted yet.
    fitPageHeight();
}

void Ribbon::setTabCaption(int tab, const QString &caption)
{
    m_tabs->setTabText(tab, caption);
}

QString Ribbon::tabCaption(int tab) const
{
    return m_tabs->tabText(tab);
}

int Ribbon::tabCount() const
{
    return m_tabs->count();
}

QString Ribbon::tabName(int tab) const
{
    return page(tab)->objectName();
}

QWidget *Ribbon::page(int tab) const
{
    return m_pages->widget(tab);
}

int Ribbon::currentTab() const
{
    return m_current;
}

void Ribbon::setCurrentTab(int tab)
{
    // Goes through the tab bar, so the switch and both signals happen as for a click; the tab
    // already shown changes nothing.
    m_tabs->setCurrentIndex(tab);
}
