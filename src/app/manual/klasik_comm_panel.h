#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QTimer;

// The communication panel of the manual reading ("Haberleşme"): the status
// lights of the classic engine's port, the raw-data memo `Memo1` with what
// arrives, and the engine's own log memo `mLog`. Both memos are written
// directly and have a context menu: clear, select all, copy.
class KlasikCommPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KlasikCommPanel)

public:
    // Lines `mLog` keeps; older lines go first.
    static constexpr int kLogLineLimit = 2000;

    explicit KlasikCommPanel(QWidget *parent = nullptr);

    // The COM light: on while a job holds the port.
    void setLights(bool on);
    bool lightsOn() const { return m_lightsOn; }
    // The receive light blinks once when data has arrived.
    void blinkReceive();
    // `Memo1` follows the engine: emptied for a new job, then what arrives
    // is appended.
    void clearMemo();
    void appendMemo(const QString &text);
    void appendLog(const QString &line);

    QPlainTextEdit *rawMemo() const { return m_memo1; }
    QPlainTextEdit *logMemo() const { return m_mLog; }

private:
    QLabel *addLight(const QString &caption, const char *name);
    void addMenu(QPlainTextEdit *memo, const char *clearName, const char *selectName, const char *copyName);

    QLabel *m_comLight = nullptr;
    QLabel *m_rxLight = nullptr;
    QTimer *m_rxOff = nullptr;
    QPlainTextEdit *m_memo1 = nullptr;
    QPlainTextEdit *m_mLog = nullptr;
    bool m_lightsOn = false;
};
