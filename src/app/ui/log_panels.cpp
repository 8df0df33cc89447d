/*
 * Holds the log memos and applies the log hub's changes to them. A memo is either replaced whole
 * by resetMemo or changed in place by appendToMemo, which adds lines at the end and removes old
 * ones from the top in one edit. Both finish by scrolling to the end. The memos are child widgets
 * of the given parent; the array holds plain pointers to them.
 */
#include "app/ui/log_panels.h"

#include "app/ui/memo_follow.h"
#include "util/lang_res.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QPlainTextEdit *makeMemo(QWidget *parent, const QString &objectName)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(objectName);
    memo->setReadOnly(true);
    // The memo is only written by the log hub and keeps its newest lines: an
    // undo history would keep every line ever written (and removed) in the
    // document, growing the station for as long as it runs.
    memo->setUndoRedoEnabled(false);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Written while its tab is not shown as well, then shown at another size.
    followNewestLine(memo);
    return memo;
}

void scrollToEnd(QPlainTextEdit *memo)
{
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

} // namespace

QString otoLogPlaceholder()
{
    return langPick(QString::fromUtf8("[Otomatik okuma logu — bekleniyor]"),
                    QString::fromUtf8("[Automatic reading log — waiting]"),
                    QString::fromUtf8("[Automatische Auslesung-Log — warten]"));
}

LogPanels::LogPanels(QWidget *parent)
{
    // The enum value is the array index that memo() uses, so the values must stay below
    // kLogMemoCount.
    m_memos[static_cast<int>(LogMemo::OtoStatus)] = makeMemo(parent, QStringLiteral("mOtoStatus"));
    m_memos[static_cast<int>(LogMemo::WebStatus)] = makeMemo(parent, QStringLiteral("memWebStatus"));
    m_memos[static_cast<int>(LogMemo::DocStatus)] = makeMemo(parent, QStringLiteral("memDocStatus"));
    m_memos[static_cast<int>(LogMemo::SmsStatus)] = makeMemo(parent, QStringLiteral("memSmsStatus"));

    QPlainTextEdit *oto = memo(LogMemo::OtoStatus);
    oto->setFrameShape(QFrame::NoFrame);
    QPalette palette = oto->palette();
    palette.setColor(QPalette::Base, QColor(223, 255, 223));
    oto->setPalette(palette);
    QFont font(QStringLiteral("Courier New"), 7);
    font.setStyleHint(QFont::Monospace);
    oto->setFont(font);
}

void LogPanels::resetMemo(LogMemo which, const QStringList &lines)
{
    QPlainTextEdit *target = memo(which);
    target->setPlainText(lines.join(QLatin1Char('\n')));
    scrollToEnd(target);
}

void LogPanels::appendToMemo(LogMemo which, const QStringList &appended, int droppedFromTop)
{
    QPlainTextEdit *target = memo(which);
    // Painting is held back, so that the memo is not drawn between the insertion and the removal.
    target->setUpdatesEnabled(false);
    QTextCursor cursor(target->document());
    cursor.beginEditBlock();
    // Must be asked before the insertion: only a memo with text needs a line break ahead of the
    // new lines, and in an empty one it would leave a blank first line.
    const bool wasEmpty = target->document()->isEmpty();
    cursor.movePosition(QTextCursor::End);
    QString text = appended.join(QLatin1Char('\n'));
    if (!wasEmpty)
        text.prepend(QLatin1Char('\n'));
    cursor.insertText(text);
    // The count applies to the text with the new lines already in it. With 5 lines, 2 appended and
    // 2 dropped, blocks 0 to 6 exist, the selection runs up to the start of block 2, and 5 lines
    // remain.
    if (droppedFromTop > 0) {
        cursor.movePosition(QTextCursor::Start);
        const QTextBlock keepFrom = target->document()->findBlockByNumber(droppedFromTop);
        // No block has this number when the count reaches the number of lines; then everything is
        // selected and removed.
        if (keepFrom.isValid())
            cursor.setPosition(keepFrom.position(), QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    target->setUpdatesEnabled(true);
    scrollToEnd(target);
}
