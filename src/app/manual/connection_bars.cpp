/*
 * Builds three ribbon groups of connection editors and ties them to the presenter, which owns the
 * values. User input goes out through the presenter's setters, and its signals bring back a new
 * port list, a new speed or a change in which groups are shown. Filling an editor from code must
 * not look like user input, so start values are set before connecting or with signals blocked.
 */
#include "app/manual/connection_bars.h"

#include "app/manual/manual_reading_presenter.h"
#include "app/manual/port_combo_box.h"
#include "app/ui/ribbon.h"
#include "util/lang_res.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace {

// Hiding the bar alone would leave its surroundings in the ribbon, so visibility is set on the
// parent. A bar without a parent stands in for itself.
QWidget *groupFrame(QToolBar *bar)
{
    QWidget *frame = bar->parentWidget();
    return frame ? frame : bar;
}

// Callers reach the container through the grid's parentWidget() and create their editors as its
// children.
QGridLayout *editorGrid(QToolBar *bar)
{
    auto *editors = new QWidget(bar);
    auto *grid = new QGridLayout(editors);
    grid->setContentsMargins(2, 0, 2, 0);
    bar->addWidget(editors);
    return grid;
}

} // namespace

// The presenter is kept by reference and must outlive this object.
ConnectionBars::ConnectionBars(Ribbon &ribbon, int tab, ManualReadingPresenter &presenter, QObject *parent)
    : QObject(parent), m_presenter(presenter)
{
    m_cikisBar = ribbon.addGroup(tab, "BarManagerCikis", GetLangResText(178));
    QGridLayout *cikisGrid = editorGrid(m_cikisBar);
    m_cikis = new QComboBox(cikisGrid->parentWidget());
    m_cikis->setObjectName(QStringLiteral("cxbredtCikis"));
    m_cikis->setToolTip(GetLangResText(178));
    m_cikis->addItems(ManualReadingPresenter::cikisItems());
    // A stored kind that is not in the list is still shown as it is.
    if (m_cikis->findText(m_presenter.cikis()) < 0)
        m_cikis->addItem(m_presenter.cikis());
    // A box that is not editable can only select text it has as an item, so the addition above has
    // to come first.
    m_cikis->setCurrentText(m_presenter.cikis());
    cikisGrid->addWidget(new QLabel(GetLangResText(186), cikisGrid->parentWidget()), 0, 0);
    cikisGrid->addWidget(m_cikis, 0, 1);
    // The activated signal comes from a user's choice and not from setCurrentText, so showing the
    // stored kind is not sent back.
    connect(m_cikis, &QComboBox::activated, this,
            [this] { m_presenter.cxbrdtm2PropertiesCloseUp(m_cikis->currentText()); });

    m_portBar = ribbon.addGroup(tab, "BarManagerPort", GetLangResText(177));
    QGridLayout *portGrid = editorGrid(m_portBar);
    m_port = new PortComboBox(portGrid->parentWidget());
    m_port->setObjectName(QStringLiteral("cxbredtPort"));
    m_port->setEditable(true);
    // Typed text stays in the edit line and is not added to the list, which remains the
    // presenter's port list.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setMinimumContentsLength(8);
    m_baud = new QComboBox(portGrid->parentWidget());
    m_baud->setObjectName(QStringLiteral("cxbredtBaud"));
    m_baud->setToolTip(GetLangResText(433));
    m_baud->setEditable(true);
    m_baud->setInsertPolicy(QComboBox::NoInsert);
    m_baud->addItems(ManualReadingPresenter::baudItems());
    m_baud->setEditText(m_presenter.hiz());
    portGrid->addWidget(new QLabel(QStringLiteral("Port"), portGrid->parentWidget()), 0, 0);
    portGrid->addWidget(m_port, 0, 1);
    portGrid->addWidget(new QLabel(GetLangResText(154), portGrid->parentWidget()), 1, 0);
    portGrid->addWidget(m_baud, 1, 1);
    m_acComport = new QAction(this);
    m_acComport->setObjectName(QStringLiteral("acComport"));
    m_port->addAction(m_acComport);
    connect(m_acComport, &QAction::triggered, &m_presenter, &ManualReadingPresenter::FillComPortList);
    // Opening the list goes through the action, so a disabled action also stops this refill.
    connect(m_port, &PortComboBox::popupOpening, m_acComport, &QAction::trigger);
    // After the list has closed: its items are not replaced under it.
    connect(m_port, &PortComboBox::popupClosed, &m_presenter, &ManualReadingPresenter::FillComPortList,
            Qt::QueuedConnection);
    connect(m_port, &QComboBox::editTextChanged, &m_presenter, &ManualReadingPresenter::setCom);
    connect(m_baud, &QComboBox::editTextChanged, &m_presenter, &ManualReadingPresenter::setHiz);
    connect(&m_presenter, &ManualReadingPresenter::comPortListChanged, this, &ConnectionBars::showComPorts);
    connect(&m_presenter, &ManualReadingPresenter::speedChanged, m_baud, &QComboBox::setEditText);
    // Shows the port list and the stored port for the first time; later updates arrive by signal.
    showComPorts();

    m_tcpBar = ribbon.addGroup(tab, "BarManagerTCP", GetLangResText(179));
    addTextEditor(m_tcpBar, m_ip, "cxbredtIP", QStringLiteral("IP"), m_presenter.tcpNo(),
                  &ManualReadingPresenter::setTcpNo);
    addTextEditor(m_tcpBar, m_ipPort, "cxbredtIPPort", QStringLiteral("Port"), m_presenter.tcpPort(),
                  &ManualReadingPresenter::setTcpPort);
    m_ip->setMaximumWidth(130);
    m_ipPort->setMaximumWidth(60);

    connect(&m_presenter, &ManualReadingPresenter::connectionBarsChanged, this, &ConnectionBars::showBars);
    // The signal above reports later changes only, so the first state is applied here.
    showBars();
}

// One text editor of the TCP bar: while it is edited the window's caption
// shows the text; the value is kept when it is committed.
void ConnectionBars::addTextEditor(QToolBar *bar, QLineEdit *&edit, const char *name, const QString &caption,
                                   const QString &value, void (ManualReadingPresenter::*store)(const QString &))
{
    auto *editors = new QWidget(bar);
    auto *row = new QGridLayout(editors);
    row->setContentsMargins(2, 0, 2, 0);
    edit = new QLineEdit(value, editors);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(50);
    row->addWidget(new QLabel(caption, editors), 0, 0);
    row->addWidget(edit, 0, 1);
    bar->addWidget(editors);
    // The lambda outlives this call, so it captures the pointer itself and not the reference
    // parameter.
    QLineEdit *editor = edit;
    connect(editor, &QLineEdit::textEdited, this, &ConnectionBars::captionRequested);
    // Comes on Enter or when the focus leaves. Typing 502 and pressing Enter asks for a caption
    // three times, then stores 502 once.
    connect(editor, &QLineEdit::editingFinished, this, [this, editor, store] {
        // The presenter by reference first: GCC 12 with -fsanitize=vptr miscompiles (m_presenter.*store)(...) here.
        ManualReadingPresenter &presenter = m_presenter;
        (presenter.*store)(editor->text());
        Q_EMIT captionRequested(editor->text());
    });
}

void ConnectionBars::showComPorts()
{
    // Read before the list is cleared, because clearing also empties the edit line.
    const QString value = m_presenter.com();
    // Without the block, clearing and refilling would emit editTextChanged, and setCom would
    // overwrite the stored port with an empty text or the first item.
    const QSignalBlocker block(m_port);
    m_port->clear();
    m_port->addItems(m_presenter.comPortList());
    // The value is shown even if the list lacks it: COM7 stays when only COM1 and COM3 are
    // present.
    m_port->setEditText(value);
}

void ConnectionBars::showBars()
{
    groupFrame(m_cikisBar)->setVisible(m_presenter.cikisBarVisible());
    groupFrame(m_portBar)->setVisible(m_presenter.portBarVisible());
    groupFrame(m_tcpBar)->setVisible(m_presenter.tcpBarVisible());
}

void ConnectionBars::setEditorsEnabled(bool enabled)
{
    for (QWidget *editor : std::initializer_list<QWidget *>{m_cikis, m_port, m_baud, m_ip, m_ipPort})
        editor->setEnabled(enabled);
    // The action is no child control of the port box's enabled state, so it is switched
    // separately.
    m_acComport->setEnabled(enabled);
}
