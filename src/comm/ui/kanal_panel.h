#pragma once

#include "comm/line_lights.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QPlainTextEdit;

// What the panel of one reading channel shows: its name, state and current
// meter, the raw readouts and the log lines, and for a serial channel its
// port light and its row of line-state lights (`Panel2`) with their captions
// in the interface language, for a TCP channel its connection state. The
// channel view feeds it from the channel's panel state.
class KanalPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Serial, Tcp };

    // The log shows at most `logLimit` lines, as the channel keeps them.
    KanalPanel(Kind kind, int logLimit, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KanalPanel)

    QString logText() const;
    QString memoText() const;
    QString durumText() const;
    // The row of line-state lights; none for a TCP channel.
    bool hasLineLights() const { return m_lineLights[0] != nullptr; }
    bool lineLightLit(LineLight light) const;
    QString lineLightCaption(LineLight light) const;

protected:
    void setKanalAd(const QString &text);
    void setSayacAd(const QString &text);
    void setConnectionState(const QString &text);
    void setLight(bool on);
    void setLineLights(LineLights lights);
    void showDurum(const QString &text, bool active);
    void appendLogLine(const QString &line);
    void setLogLines(const QStringList &lines);
    void setMemo(const QString &text);
    void appendMemo(const QString &text);

private:
    QWidget *buildLineLights();

    QLabel *m_light = nullptr;
    std::array<QLabel *, kLineLightCount> m_lineLights {};
    std::array<QLabel *, kLineLightCount> m_lineCaptions {};
    LineLights m_lineLightsShown;
    // The colours shown; none before the first.
    std::optional<bool> m_lightShown;
    std::optional<bool> m_durumActiveShown;
    QLabel *m_name = nullptr;
    QLabel *m_durum = nullptr;
    QLabel *m_sayac = nullptr;
    QLabel *m_connection = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPlainTextEdit *m_log = nullptr;
};
