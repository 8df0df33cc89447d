#include "comm/ui/kanal_panels.h"

#include "comm/kanal_pool.h"
#include "comm/ui/kanal_view.h"

#include <QVBoxLayout>

KanalPanels::KanalPanels(KanalPool &pool, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sbOtoLog"));
    setWidgetResizable(true);
    auto *content = new QWidget(this);
    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addStretch(1);
    setWidget(content);

    for (int i = 0; i < pool.channelCount(); ++i)
        addPanel(pool.channelAt(i));
    connect(&pool, &KanalPool::channelCreated, this, &KanalPanels::addPanel);
    connect(&pool, &KanalPool::channelRemoving, this, &KanalPanels::removePanel);
}

KanalPanels::~KanalPanels() = default;

void KanalPanels::addPanel(IKanalChannel *channel)
{
    KanalPanelState *state = channel ? channel->panelState() : nullptr;
    if (!state)
        return;
    QWidget *panel = new KanalView(*state, widget());
    panel->setMinimumHeight(160);
    // Above the stretch that keeps the panels at the top.
    m_stack->insertWidget(m_stack->count() - 1, panel);
    m_panels.insert(channel, panel);
}

void KanalPanels::removePanel(IKanalChannel *channel)
{
    QWidget *panel = m_panels.take(channel);
    delete panel;
}
