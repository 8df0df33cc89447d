/*
 * Ties a KanalPanel to a KanalPanelState: the constructor connects the state's signals to the
 * panel's setters, then copies the present values, so a view made late starts with what the state
 * has kept.
 */
#include "comm/ui/kanal_view.h"

#include "comm/kanal_panel_state.h"

namespace {

// A free function, because its result is needed for the base class before this object is
// constructed.
KanalPanel::Kind panelKind(const KanalPanelState &state)
{
    return state.kind() == KanalPanelState::Kind::Serial ? KanalPanel::Kind::Serial : KanalPanel::Kind::Tcp;
}

} // namespace

KanalView::KanalView(KanalPanelState &state, QWidget *parent)
    : KanalPanel(panelKind(state), state.logLimit(), parent)
{
    connect(&state, &KanalPanelState::kanalAdChanged, this, &KanalView::setKanalAd);
    connect(&state, &KanalPanelState::sayacAdChanged, this, &KanalView::setSayacAd);
    connect(&state, &KanalPanelState::durumChanged, this, &KanalView::showDurum);
    connect(&state, &KanalPanelState::lightChanged, this, &KanalView::setLight);
    connect(&state, &KanalPanelState::lineLightsChanged, this, &KanalView::setLineLights);
    connect(&state, &KanalPanelState::connectionStateChanged, this, &KanalView::setConnectionState);
    connect(&state, &KanalPanelState::logLineAdded, this, &KanalView::appendLogLine);
    connect(&state, &KanalPanelState::logReplaced, this, [this, &state] { setLogLines(state.logLines()); });
    // This replaces the whole memo, while memoAppended below adds just the new piece to the text
    // already shown.
    connect(&state, &KanalPanelState::memoChanged, this, [this, &state] { setMemo(state.memo()); });
    connect(&state, &KanalPanelState::memoAppended, this, &KanalView::appendMemo);
    connect(&state, &KanalPanelState::visibleChanged, this, &QWidget::setVisible);

    setKanalAd(state.kanalAd());
    setSayacAd(state.sayacAd());
    showDurum(state.durum(), state.durumActive());
    // Handed over whatever the kind: the panel ignores values for lights or a connection label it
    // does not have.
    setLight(state.light());
    setLineLights(state.lineLights());
    setConnectionState(state.connectionState());
    setLogLines(state.logLines());
    setMemo(state.memo());
    setVisible(state.isVisible());
}
