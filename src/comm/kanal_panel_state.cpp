/*
 * Keeps what a channel's panel displays and tells views about changes by signals. Every setter
 * stores first and emits afterwards, so a slot that reads the getters sees the new state. The text
 * setters emit even for an equal value, while the lights and the visibility emit only on a real
 * change.
 */
#include "comm/kanal_panel_state.h"

// Capping the kept lines at the limit means a cut can't leave more than the limit, and equality of
// the two marks a rolling log.
KanalPanelState::KanalPanelState(Kind kind, int logLimit, int keepAfterCut, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_logLimit(logLimit)
    , m_keepAfterCut(qMin(keepAfterCut, logLimit))
{
}

void KanalPanelState::setKanalAd(const QString &text)
{
    m_kanalAd = text;
    Q_EMIT kanalAdChanged(text);
}

void KanalPanelState::setSayacAd(const QString &text)
{
    m_sayacAd = text;
    Q_EMIT sayacAdChanged(text);
}

void KanalPanelState::setDurum(const QString &text, bool active)
{
    m_durum = text;
    m_durumActive = active;
    Q_EMIT durumChanged(text, active);
}

void KanalPanelState::setLight(bool on)
{
    if (m_light == on)
        return;
    m_light = on;
    Q_EMIT lightChanged(on);
}

void KanalPanelState::setLineLights(LineLights lights)
{
    if (m_lineLights == lights)
        return;
    m_lineLights = lights;
    Q_EMIT lineLightsChanged(lights);
}

void KanalPanelState::setConnectionState(const QString &text)
{
    m_connectionState = text;
    Q_EMIT connectionStateChanged(text);
}

void KanalPanelState::appendLogLine(const QString &line)
{
    m_logLines.append(line);
    if (m_logLines.size() <= m_logLimit) {
        Q_EMIT logLineAdded(line);
        return;
    }
    m_logLines = m_logLines.mid(m_logLines.size() - m_keepAfterCut);
    // A rolling log loses its oldest line as the view does; a cut shows anew.
    if (m_keepAfterCut == m_logLimit)
        Q_EMIT logLineAdded(line);
    else
        Q_EMIT logReplaced();
}

void KanalPanelState::setMemo(const QString &text)
{
    m_memo = text;
    Q_EMIT memoChanged();
}

void KanalPanelState::appendMemo(const QString &text)
{
    m_memo += text;
    Q_EMIT memoAppended(text);
}

void KanalPanelState::clearLogs()
{
    // Both texts are emptied before the first signal, so a slot on either one finds neither half
    // cleared.
    m_logLines.clear();
    m_memo.clear();
    Q_EMIT logReplaced();
    Q_EMIT memoChanged();
}

void KanalPanelState::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged(visible);
}
