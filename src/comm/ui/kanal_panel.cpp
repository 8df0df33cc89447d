#include "comm/ui/kanal_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

QPlainTextEdit *readOnlyText(QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    return edit;
}

void scrollToEnd(QPlainTextEdit *edit)
{
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

QString stateColour(bool active)
{
    return active ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: grey;");
}

} // namespace

KanalPanel::KanalPanel(Kind kind, int logLimit, QWidget *parent)
    : QWidget(parent)
{
    m_name = new QLabel(this);
    m_durum = new QLabel(this);
    m_sayac = new QLabel(this);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);

    auto *top = new QHBoxLayout;
    if (kind == Kind::Serial) {
        m_light = new QLabel(QStringLiteral("●"), this);
        setLight(false);
        top->addWidget(m_light);
    }
    top->addWidget(m_name);
    top->addWidget(m_durum);
    top->addWidget(m_sayac, 1);
    if (kind == Kind::Tcp) {
        m_connection = new QLabel(this);
        top->addWidget(m_connection);
    }

    m_memo = readOnlyText(this);
    m_log = readOnlyText(this);
    m_log->setMaximumBlockCount(logLimit);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_memo);
    splitter->addWidget(m_log);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
}

QString KanalPanel::logText() const
{
    return m_log->toPlainText();
}

QString KanalPanel::memoText() const
{
    return m_memo->toPlainText();
}

QString KanalPanel::durumText() const
{
    return m_durum->text();
}

void KanalPanel::setKanalAd(const QString &text)
{
    m_name->setText(text);
}

void KanalPanel::setSayacAd(const QString &text)
{
    m_sayac->setText(text);
}

void KanalPanel::setConnectionState(const QString &text)
{
    if (m_connection)
        m_connection->setText(text);
}

void KanalPanel::setLight(bool on)
{
    if (m_light)
        m_light->setStyleSheet(stateColour(on));
}

void KanalPanel::showDurum(const QString &text, bool active)
{
    m_durum->setText(text);
    m_durum->setStyleSheet(stateColour(active));
}

void KanalPanel::appendLogLine(const QString &line)
{
    m_log->appendPlainText(line);
    scrollToEnd(m_log);
}

void KanalPanel::setLogLines(const QStringList &lines)
{
    m_log->setPlainText(lines.join(QLatin1Char('\n')));
    scrollToEnd(m_log);
}

void KanalPanel::setMemo(const QString &text)
{
    m_memo->setPlainText(text);
    scrollToEnd(m_memo);
}
