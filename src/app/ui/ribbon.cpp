#include "app/ui/ribbon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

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
        Q_EMIT tabChanging(tab);
        m_current = tab;
        m_pages->setCurrentIndex(tab);
        Q_EMIT tabChanged(tab);
    });
}

int Ribbon::addTab(const char *objectName, const QString &caption)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QLatin1String(objectName));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(6);
    row->addStretch(1);
    m_groupRows.push_back(row);
    m_pages->addWidget(page);
    const QSignalBlocker block(m_tabs); // the first tab becomes current without a change event
    const int index = m_tabs->addTab(caption);
    if (m_current < 0)
        m_current = index;
    return index;
}

QToolBar *Ribbon::addGroup(int tab, const char *objectName, const QString &caption)
{
    QHBoxLayout *row = m_groupRows.at(static_cast<std::size_t>(tab));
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
    column->addWidget(bar, 1);
    column->addWidget(label);
    row->insertWidget(row->count() - 1, group);
    return bar;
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
    m_tabs->setCurrentIndex(tab);
}
