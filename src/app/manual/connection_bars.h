#pragma once

#include <QObject>

class ManualReadingPresenter;
class PortComboBox;
class QAction;
class QComboBox;
class QLineEdit;
class QToolBar;
class Ribbon;

// The connection bars of the manual reading bar: "Haberleşme Çıkışı" (the
// output kind), "Haberleşme Ayarı" (port and speed) and "TCP-IP Ayarı"
// (address and port). Their editors mirror the stored settings; which bars
// show is the presenter's decision. A thin view.
class ConnectionBars final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionBars)

public:
    ConnectionBars(Ribbon &ribbon, int tab, ManualReadingPresenter &presenter, QObject *parent);

    // The editors on or off with the manual controls.
    void setEditorsEnabled(bool enabled);
    // The port chooser's items from the presenter's port list, keeping its value.
    void showComPorts();

Q_SIGNALS:
    // The IP or TCP-port editor shows its text in the window's caption.
    void captionRequested(const QString &text);

private:
    void showBars();
    void addTextEditor(QToolBar *bar, QLineEdit *&edit, const char *name, const QString &caption,
                       const QString &value, void (ManualReadingPresenter::*store)(const QString &));

    ManualReadingPresenter &m_presenter;
    QToolBar *m_cikisBar = nullptr;
    QToolBar *m_portBar = nullptr;
    QToolBar *m_tcpBar = nullptr;
    QComboBox *m_cikis = nullptr;
    PortComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_ipPort = nullptr;
    QAction *m_acComport = nullptr;
};
