/*
 * Shows the activity of a reading job: two status lights above a splitter with two read-only
 * memos. A job switches the lights on, each arrival may blink the receive light and add raw text,
 * and switching the lights off ends any blink still running. The receive light depends on that
 * state, so a blink before setLights(true) has no effect.
 */
#include "app/manual/klasik_comm_panel.h"

#include "app/ui/memo_follow.h"
#include "util/lang_res.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBlinkMs = 120;

// The colour is used only for a lit light; an unlit one is grey, which is why callers pass an
// empty colour with false.
QString lightStyle(bool on, const char *colour)
{
    return QStringLiteral("QLabel { color: %1; font-size: 14pt; }")
        .arg(on ? QLatin1String(colour) : QLatin1String("#9a9a9a"));
}

} // namespace

KlasikCommPanel::KlasikCommPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlHaber"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *lights = new QHBoxLayout;
    lights->setSpacing(4);
    layout->addLayout(lights);
    m_comLight = addLight(QStringLiteral("COM"), "ApdStatusLightCom");
    m_rxLight = addLight(QStringLiteral("RX"), "ApdStatusLightRx");
    // The caption label is reached through the buddy link that addLight sets, so no separate
    // members are needed for it.
    for (QLabel *light : {m_comLight, m_rxLight}) {
        lights->addWidget(light);
        lights->addWidget(light->buddy());
    }
    lights->addStretch(1);
    // Puts the receive light out after a blink; single shot, so one start gives one switch-off.
    m_rxOff = new QTimer(this);
    m_rxOff->setSingleShot(true);
    m_rxOff->setInterval(kBlinkMs);
    connect(m_rxOff, &QTimer::timeout, this, [this] { m_rxLight->setStyleSheet(lightStyle(false, "")); });

    auto *split = new QSplitter(Qt::Vertical, this);
    m_memo1 = new QPlainTextEdit(split);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_mLog = new QPlainTextEdit(split);
    m_mLog->setObjectName(QStringLiteral("mLog"));
    m_mLog->setMaximumBlockCount(kLogLineLimit);
    // Lines come while its tab is not shown too: a memo out of view would
    // not scroll to them by itself.
    followNewestLine(m_mLog);
    for (QPlainTextEdit *memo : {m_memo1, m_mLog}) {
        memo->setReadOnly(true);
        // The text is written by the program, so an undo history would only grow with each piece
        // added.
        memo->setUndoRedoEnabled(false);
        memo->setFont(QFont(QStringLiteral("Monospace")));
        split->addWidget(memo);
    }
    layout->addWidget(split, 1);
    addMenu(m_memo1, "acM1Temizle", "acM1TumunuSec", "acM1Kopyala");
    addMenu(m_mLog, "acMLogTemizle", "acMLogTumunuSec", "acMLogKopyala");
    // Must follow the creation of both lights and the timer, as it uses all three.
    setLights(false);
}

// A light is a round mark with its caption (the caption is its buddy).
QLabel *KlasikCommPanel::addLight(const QString &caption, const char *name)
{
    auto *light = new QLabel(QStringLiteral("●"), this);
    light->setObjectName(QLatin1String(name));
    light->setStyleSheet(lightStyle(false, ""));
    light->setBuddy(new QLabel(caption, this));
    return light;
}

void KlasikCommPanel::addMenu(QPlainTextEdit *memo, const char *clearName, const char *selectName,
                              const char *copyName)
{
    auto *menu = new QMenu(memo);
    QAction *clear = menu->addAction(GetLangResText(191));
    clear->setObjectName(QLatin1String(clearName));
    QAction *select = menu->addAction(GetLangResText(192));
    select->setObjectName(QLatin1String(selectName));
    QAction *copy = menu->addAction(GetLangResText(193));
    copy->setObjectName(QLatin1String(copyName));
    for (QAction *action : {clear, select, copy})
        action->setToolTip(action->text());
    // What was shown is gone; what arrives later is appended.
    connect(clear, &QAction::triggered, memo, &QPlainTextEdit::clear);
    connect(select, &QAction::triggered, memo, &QPlainTextEdit::selectAll);
    connect(copy, &QAction::triggered, memo, &QPlainTextEdit::copy);
    // With this policy Qt emits the request signal instead of opening the memo's built-in menu.
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling widget the position is relative to the viewport, so the viewport does the
    // mapping to the screen.
    connect(memo, &QWidget::customContextMenuRequested, menu,
            [menu, memo](const QPoint &pos) { menu->popup(memo->viewport()->mapToGlobal(pos)); });
}

// Switching on lights COM only; the receive light waits for data.
void KlasikCommPanel::setLights(bool on)
{
    m_lightsOn = on;
    m_comLight->setStyleSheet(lightStyle(on, "#1faa3a"));
    if (!on) {
        m_rxOff->stop();
        m_rxLight->setStyleSheet(lightStyle(false, ""));
    }
}

void KlasikCommPanel::blinkReceive()
{
    if (!m_lightsOn)
        return;
    m_rxLight->setStyleSheet(lightStyle(true, "#e0a000"));
    // Starting a running timer begins its interval anew: data at 0 ms and 80 ms keeps the light on
    // until 200 ms.
    m_rxOff->start();
}

void KlasikCommPanel::clearMemo()
{
    m_memo1->clear();
}

void KlasikCommPanel::appendMemo(const QString &text)
{
    // A separate cursor leaves the user's selection alone. Text is inserted without a line break,
    // so the pieces AB and CD read ABCD; appendPlainText would put them on two lines.
    QTextCursor end(m_memo1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_memo1->verticalScrollBar()->setValue(m_memo1->verticalScrollBar()->maximum());
}

void KlasikCommPanel::appendLog(const QString &line)
{
    m_mLog->appendPlainText(line);
}
