/*
 * Keeps a stack of channel panels in step with a pool while putting off the cost of making them.
 * Adding a channel just records it; its panel is made later by the show event, by the timer or by
 * a call to panelOf, and all three end in makePanel. m_channels holds the order and m_panels what
 * has been made, so equal sizes mean that nothing is left to make.
 */
#include "comm/ui/kanal_panels.h"

#include "comm/kanal_pool.h"
#include "comm/ui/kanal_view.h"

#include <QVBoxLayout>

#include <algorithm>

KanalPanels::KanalPanels(KanalPool &pool, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sbOtoLog"));
    setWidgetResizable(true);
    auto *content = new QWidget(this);
    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Panels are inserted before this stretch, which stays last and keeps a short stack at the
    // top.
    m_stack->addStretch(1);
    setWidget(content);
    m_nextPanels.setSingleShot(true);
    m_nextPanels.setInterval(0);
    connect(&m_nextPanels, &QTimer::timeout, this, [this] {
        // The box may have been hidden since the timer was started; showEvent then takes up the
        // work later.
        if (isVisible())
            makeMissingPanels();
    });

    for (int i = 0; i < pool.channelCount(); ++i)
        addChannel(pool.channelAt(i));
    connect(&pool, &KanalPool::channelCreated, this, &KanalPanels::addChannel);
    connect(&pool, &KanalPool::channelRemoving, this, &KanalPanels::removeChannel);
}

KanalPanels::~KanalPanels() = default;

void KanalPanels::addChannel(IKanalChannel *channel)
{
    if (!channel || !channel->panelState())
        return;
    m_channels.push_back(channel);
    if (isVisible() && !m_nextPanels.isActive())
        m_nextPanels.start();
}

void KanalPanels::removeChannel(IKanalChannel *channel)
{
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
    // take() gives null for a channel whose panel was not made, and deleting null does nothing.
    delete m_panels.take(channel);
}

QWidget *KanalPanels::panelOf(IKanalChannel *channel)
{
    if (QWidget *panel = m_panels.value(channel))
        return panel;
    if (std::find(m_channels.begin(), m_channels.end(), channel) == m_channels.end())
        return nullptr;
    return makePanel(channel);
}

void KanalPanels::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    makeMissingPanels();
}

void KanalPanels::makeMissingPanels()
{
    constexpr int kPanelsPerTurn = 4;
    if (int(m_panels.size()) == int(m_channels.size()))
        return;
    // A panel shown in a shown box lays the whole stack out again.
    QWidget *content = widget();
    // isHidden() reads the content's own flag. isVisible() is also false while a parent is hidden,
    // and the content would then be left hidden at the end.
    const bool contentShown = !content->isHidden();
    content->hide();
    int made = 0;
    for (IKanalChannel *channel : m_channels) {
        if (m_panels.contains(channel))
            continue;
        // Tested on finding one more missing panel, so ten are made as 4, 4 and 2, and exactly
        // four need no further turn.
        if (made == kPanelsPerTurn) {
            m_nextPanels.start();
            break;
        }
        makePanel(channel);
        ++made;
    }
    content->setVisible(contentShown);
}

QWidget *KanalPanels::makePanel(IKanalChannel *channel)
{
    const size_t index = size_t(std::find(m_channels.begin(), m_channels.end(), channel) - m_channels.begin());
    QWidget *panel = new KanalView(*channel->panelState(), widget());
    panel->setMinimumHeight(160);
    m_stack->insertWidget(stackIndexOf(index), panel);
    m_panels.insert(channel, panel);
    return panel;
}

// With channels A, B, C, D and panels made for A and D, C has index 2 and one panel before it, so
// it goes in at 1, between A and D.
int KanalPanels::stackIndexOf(size_t index) const
{
    return int(std::count_if(m_channels.begin(), m_channels.begin() + std::ptrdiff_t(index),
                             [this](IKanalChannel *before) { return m_panels.contains(before); }));
}
