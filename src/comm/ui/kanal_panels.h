#pragma once

#include <QHash>
#include <QScrollArea>

class IKanalChannel;
class KanalPool;
class QVBoxLayout;

// The scroll box of the automatic-reading log panel: one panel per channel
// of the pool, stacked in creation order, each shown while its channel works.
// A channel's panel comes with the pool's channelCreated and goes with its
// channelRemoving.
class KanalPanels final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KanalPanels)

public:
    explicit KanalPanels(KanalPool &pool, QWidget *parent = nullptr);
    ~KanalPanels() override;

    // The panel of a channel; null for a channel without a panel state.
    QWidget *panelOf(IKanalChannel *channel) const { return m_panels.value(channel); }
    int panelCount() const { return int(m_panels.size()); }

private:
    void addPanel(IKanalChannel *channel);
    void removePanel(IKanalChannel *channel);

    QVBoxLayout *m_stack = nullptr;
    QHash<IKanalChannel *, QWidget *> m_panels;
};
