#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// What the panel of one reading channel shows: its name, state and current
// meter, the raw readouts and the log lines, and for a serial channel its
// port light, for a TCP channel its connection state. The channel view feeds
// it from the channel's panel state.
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

protected:
    void setKanalAd(const QString &text);
    void setSayacAd(const QString &text);
    void setConnectionState(const QString &text);
    void setLight(bool on);
    void showDurum(const QString &text, bool active);
    void appendLogLine(const QString &line);
    void setLogLines(const QStringList &lines);
    void setMemo(const QString &text);

private:
    QLabel *m_light = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_durum = nullptr;
    QLabel *m_sayac = nullptr;
    QLabel *m_connection = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPlainTextEdit *m_log = nullptr;
};
