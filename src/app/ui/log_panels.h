#pragma once

#include "util/log_hub.h"

#include <QPlainTextEdit>

#include <array>

// The four log memos of the main window, written by the log hub.
class LogPanels final : public LogMemoSink
{
public:
    // Makes the four memos with their start-up look (parent: the window).
    explicit LogPanels(QWidget *parent);

    QPlainTextEdit *memo(LogMemo memo) const { return m_memos[static_cast<int>(memo)]; }

    void resetMemo(LogMemo memo, const QStringList &lines) override;
    void appendToMemo(LogMemo memo, const QStringList &appended, int droppedFromTop) override;

private:
    std::array<QPlainTextEdit *, kLogMemoCount> m_memos{};
};

// The start-up lines of the memos, in the interface language.
QString otoLogPlaceholder();
