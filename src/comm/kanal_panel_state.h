#pragma once

#include "comm/line_lights.h"

#include <QObject>
#include <QString>
#include <QStringList>

// What the panel of one reading channel shows, kept by the channel whatever
// its kind: its name, the meter now read, its state text, the port light and
// the line-state lights of a serial channel or the connection state of a TCP
// channel, the raw
// readouts and the log lines, and whether the panel is shown. One view shows
// it for both kinds (comm/ui/kanal_view.h). Window thread only.
class KanalPanelState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KanalPanelState)

public:
    enum class Kind { Serial, Tcp };

    // The log keeps at most `logLimit` lines: past it the oldest go, down to
    // `keepAfterCut` lines (a cut in one go when that is fewer, else one
    // line at a time).
    KanalPanelState(Kind kind, int logLimit, int keepAfterCut, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    int logLimit() const { return m_logLimit; }

    const QString &kanalAd() const { return m_kanalAd; }
    const QString &sayacAd() const { return m_sayacAd; }
    const QString &durum() const { return m_durum; }
    bool durumActive() const { return m_durumActive; }
    bool light() const { return m_light; }
    LineLights lineLights() const { return m_lineLights; }
    const QString &connectionState() const { return m_connectionState; }
    const QStringList &logLines() const { return m_logLines; }
    const QString &memo() const { return m_memo; }
    bool isVisible() const { return m_visible; }

    void setKanalAd(const QString &text);
    void setSayacAd(const QString &text);
    void setDurum(const QString &text, bool active);
    void setLight(bool on);
    void setLineLights(LineLights lights);
    void setConnectionState(const QString &text);
    void appendLogLine(const QString &line);
    void setMemo(const QString &text);
    // Adds to the end of the raw readouts: a view adds the text to what it
    // shows, rather than showing the whole memo again.
    void appendMemo(const QString &text);
    // Empties the log and the raw readouts.
    void clearLogs();
    void setVisible(bool visible);

Q_SIGNALS:
    void kanalAdChanged(const QString &text);
    void sayacAdChanged(const QString &text);
    void durumChanged(const QString &text, bool active);
    void lightChanged(bool on);
    void lineLightsChanged(LineLights lights);
    void connectionStateChanged(const QString &text);
    void logLineAdded(const QString &line);
    void logReplaced(); // cut back or emptied: show logLines() again
    void memoChanged(); // set anew or emptied: show memo() again
    void memoAppended(const QString &text);
    void visibleChanged(bool visible);

private:
    const Kind m_kind;
    const int m_logLimit;
    const int m_keepAfterCut;
    QString m_kanalAd;
    QString m_sayacAd;
    QString m_durum = QStringLiteral("Bosta");
    bool m_durumActive = false;
    bool m_light = false;
    LineLights m_lineLights;
    QString m_connectionState;
    QStringList m_logLines;
    QString m_memo;
    bool m_visible = false;
};
