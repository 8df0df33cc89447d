/*
 * Mirrors one reading channel into labels and two read-only text boxes, the raw readout and the
 * log. The constructor builds the widgets, connects the channel's signals to them and then copies
 * its present state once, since signals tell only of later changes. New log lines are appended one
 * at a time, while a cleared log and a changed readout are read again whole from the channel. The
 * view keeps a reference to the channel, not a copy, so the channel must be alive whenever the
 * view reads from it.
 */
#include "app/ui/kanal_thrd_view.h"

#include "comm/frm_kanal_thrd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

void scrollToEnd(QPlainTextEdit *edit)
{
    // The maximum already counts the new text, so callers scroll as the last step after changing
    // it.
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

QPlainTextEdit *readOnlyText(QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    return edit;
}

} // namespace

KanalThrdView::KanalThrdView(TfrmKanalThrd &kanal, QWidget *parent) : QWidget(parent), m_kanal(kanal)
{
    m_name = new QLabel(kanal.IGetKanalAd(), this);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_durum = new QLabel(this);
    m_sayac = new QLabel(kanal.sayacAd(), this);
    m_tcp = new QLabel(kanal.tcpDurum(), this);

    auto *top = new QHBoxLayout;
    top->addWidget(m_name);
    top->addWidget(m_durum);
    // The stretch gives this label the spare width and so keeps the connection state at the right
    // edge.
    top->addWidget(m_sayac, 1);
    top->addWidget(m_tcp);

    m_memo = readOnlyText(this);
    m_log = readOnlyText(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_memo);
    splitter->addWidget(m_log);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    connect(&kanal, &TfrmKanalThrd::kanalAdChanged, m_name, &QLabel::setText);
    connect(&kanal, &TfrmKanalThrd::sayacAdChanged, m_sayac, &QLabel::setText);
    connect(&kanal, &TfrmKanalThrd::tcpDurumChanged, m_tcp, &QLabel::setText);
    connect(&kanal, &TfrmKanalThrd::durumChanged, this, &KanalThrdView::showDurum);
    connect(&kanal, &TfrmKanalThrd::logLineAdded, this, [this](const QString &line) {
        m_log->appendPlainText(line);
        scrollToEnd(m_log);
    });
    connect(&kanal, &TfrmKanalThrd::logsCleared, this, &KanalThrdView::reloadLog);
    connect(&kanal, &TfrmKanalThrd::memoLogChanged, this, [this] {
        m_memo->setPlainText(m_kanal.memoLog());
        scrollToEnd(m_memo);
    });
    connect(&kanal, &TfrmKanalThrd::visibleChanged, this, &QWidget::setVisible);

    showDurum(kanal.durum(), kanal.durumActive());
    reloadLog();
    m_memo->setPlainText(kanal.memoLog());
    // Comes last, so that the panel appears with its content filled in.
    setVisible(kanal.isVisible());
}

QString KanalThrdView::logText() const
{
    return m_log->toPlainText();
}

QString KanalThrdView::memoText() const
{
    return m_memo->toPlainText();
}

QString KanalThrdView::durumText() const
{
    return m_durum->text();
}

void KanalThrdView::reloadLog()
{
    // An empty list joins to an empty string, so the same call serves the first fill and a cleared
    // log.
    m_log->setPlainText(m_kanal.logLines().join(QLatin1Char('\n')));
    scrollToEnd(m_log);
}

void KanalThrdView::showDurum(const QString &text, bool active)
{
    m_durum->setText(text);
    m_durum->setStyleSheet(active ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: grey;"));
}
