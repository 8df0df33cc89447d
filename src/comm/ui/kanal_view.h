#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class TfrmKanal;

// The panel of one serial reading channel: its name, state and current
// meter, the raw readouts and the log lines. It only shows what the channel
// reports and follows the channel's visibility.
class KanalView final : public QWidget
{
    Q_OBJECT

public:
    explicit KanalView(TfrmKanal &kanal, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KanalView)

    QString logText() const;
    QString memoText() const;
    QString durumText() const;

private:
    void reloadLog();
    void showDurum(const QString &text, bool active);

    TfrmKanal &m_kanal;
    QLabel *m_light = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_durum = nullptr;
    QLabel *m_sayac = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPlainTextEdit *m_log = nullptr;
};
