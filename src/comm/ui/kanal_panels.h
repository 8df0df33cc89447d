#pragma once

#include <QHash>
#include <QScrollArea>
#include <QTimer>

#include <vector>

class IKanalChannel;
class KanalPool;
class QVBoxLayout;

// The scroll box of the automatic-reading log panel: one panel per channel
// of the pool, stacked in creation order, each shown while its channel works.
// A channel's panel comes with the pool's channelCreated and goes with its
// channelRemoving. Panels are made from the channels' panel states, which
// keep what the panels show, so they need not be made with the channels:
// while the box is not shown (another tab is in view) none is made until it
// is shown or a panel is asked for; while it is shown, the panels of the
// channels a run creates are made after the run's dispatch, a few at each
// turn of the event loop, each few laid out once (a panel costs a couple of
// milliseconds, and a run may create 64 channels at once).
class KanalPanels final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KanalPanels)

public:
    explicit KanalPanels(KanalPool &pool, QWidget *parent = nullptr);
    ~KanalPanels() override;

    // The panel of a channel, made now if it was not yet; null for a channel
    // without a panel state.
    QWidget *panelOf(IKanalChannel *channel);
    // The channels with a panel, made or not yet made.
    int panelCount() const { return int(m_channels.size()); }
    // The panels made so far.
    int madePanelCount() const { return int(m_panels.size()); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addChannel(IKanalChannel *channel);
    void removeChannel(IKanalChannel *channel);
    // Makes a few of the panels not made yet, with the box's content hidden
    // meanwhile so that it is laid out once, and queues the rest.
    void makeMissingPanels();
    QWidget *makePanel(IKanalChannel *channel);
    // Where the panel of the channel at `index` goes in the stack: after
    // the panels of the channels before it.
    int stackIndexOf(size_t index) const;

    QVBoxLayout *m_stack = nullptr;
    // The channels with a panel state, in creation order.
    std::vector<IKanalChannel *> m_channels;
    QHash<IKanalChannel *, QWidget *> m_panels;
    // Makes the next few panels; a timer, so that other events (a paint,
    // input) come between two turns.
    QTimer m_nextPanels;
};
