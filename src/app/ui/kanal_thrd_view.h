#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class TfrmKanalThrd;

// The panel of one TCP reading channel: its name, state, current meter and
// connection state, the raw readout and the log lines. It only shows what the
// channel reports and follows the channel's visibility.
class KanalThrdView final : public QWidget
{
    Q_OBJECT

public:
    explicit KanalThrdView(TfrmKanalThrd &kanal, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KanalThrdView)

    QString logText() const;
    QString memoText() const;
    QString durumText() const;

private:
    void reloadLog();
    void showDurum(const QString &text, bool active);

    TfrmKanalThrd &m_kanal;
    QLabel *m_name = nullptr;
    QLabel *m_durum = nullptr;
    QLabel *m_sayac = nullptr;
    QLabel *m_tcp = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPlainTextEdit *m_log = nullptr;
};
