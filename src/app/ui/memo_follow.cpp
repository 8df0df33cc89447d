#include "app/ui/memo_follow.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

// Whether the memo's view is at its end; a child of the memo.
class NewestLineFollower final : public QObject
{
public:
    explicit NewestLineFollower(QPlainTextEdit *memo) : QObject(memo)
    {
        QScrollBar *bar = memo->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atEnd = value >= bar->maximum(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
            if (m_atEnd)
                bar->setValue(maximum);
        });
    }

private:
    bool m_atEnd = true;
};

} // namespace

void followNewestLine(QPlainTextEdit *memo)
{
    new NewestLineFollower(memo);
}
