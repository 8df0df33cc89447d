#include "comm/ui/kanal_view.h"

#include "comm/tfrm_kanal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

void scrollToEnd(QPlainTextEdit *edit)
{
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

} // namespace

KanalView::KanalView(TfrmKanal &kanal, QWidget *parent) : QWidget(parent), m_kanal(kanal)
{
    m_light = new QLabel(QStringLiteral("●"), this);
    m_name = new QLabel(kanal.IGetKanalAd(), this);
    m_durum = new QLabel(this);
    m_sayac = new QLabel(kanal.sayacAd(), this);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);

    auto *top = new QHBoxLayout;
    top->addWidget(m_light);
    top->addWidget(m_name);
    top->addWidget(m_durum);
    top->addWidget(m_sayac, 1);

    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setUndoRedoEnabled(false);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setUndoRedoEnabled(false);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_memo);
    splitter->addWidget(m_log);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    connect(&kanal, &TfrmKanal::kanalAdChanged, m_name, &QLabel::setText);
    connect(&kanal, &TfrmKanal::sayacAdChanged, m_sayac, &QLabel::setText);
    connect(&kanal, &TfrmKanal::durumChanged, this, &KanalView::showDurum);
    connect(&kanal, &TfrmKanal::lightsChanged, this, [this](bool on) {
        m_light->setStyleSheet(on ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: grey;"));
    });
    connect(&kanal, &TfrmKanal::logLineAdded, this, [this](const QString &line) {
        m_log->appendPlainText(line);
        scrollToEnd(m_log);
    });
    connect(&kanal, &TfrmKanal::logReplaced, this, &KanalView::reloadLog);
    connect(&kanal, &TfrmKanal::memoChanged, this, [this] {
        m_memo->setPlainText(m_kanal.memoText());
        scrollToEnd(m_memo);
    });
    connect(&kanal, &TfrmKanal::visibilityChanged, this, &QWidget::setVisible);

    showDurum(kanal.durum(), kanal.durumActive());
    reloadLog();
    m_memo->setPlainText(kanal.memoText());
    setVisible(kanal.isShown());
}

QString KanalView::logText() const
{
    return m_log->toPlainText();
}

QString KanalView::memoText() const
{
    return m_memo->toPlainText();
}

QString KanalView::durumText() const
{
    return m_durum->text();
}

void KanalView::reloadLog()
{
    m_log->setPlainText(m_kanal.logLines().join(QLatin1Char('\n')));
    scrollToEnd(m_log);
}

void KanalView::showDurum(const QString &text, bool active)
{
    m_durum->setText(text);
    m_durum->setStyleSheet(active ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: grey;"));
}
