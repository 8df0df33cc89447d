#include "platform/ui/header_fit.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace {

// The application's style, with the captions of headers elided at their end.
class ElidingHeaderStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
        if (element != CE_HeaderLabel || !header || header->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QFont font = painter->font();
        if (header->state & State_On)
            font.setBold(true); // as the style draws the caption of a selected section
        int room = header->rect.width();
        if (!header->icon.isNull())
            room -= pixelMetric(PM_SmallIconSize, header, widget) + 2;
        QStyleOptionHeader label(*header);
        label.text = QFontMetrics(font).elidedText(header->text, Qt::ElideRight, std::max(0, room));
        QProxyStyle::drawControl(element, &label, painter, widget);
    }
};

QStyle *elidingHeaderStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new ElidingHeaderStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void elideHeaderCaptions(QHeaderView *header)
{
    if (header)
        header->setStyle(elidingHeaderStyle());
}

void fitHeaderCaptions(QTableView *view)
{
    if (!view || !view->model())
        return;
    QHeaderView *header = view->horizontalHeader();
    elideHeaderCaptions(header);
    // A selected row draws every caption bold: wider than the room measured
    // for it, and cut at both ends.
    header->setHighlightSections(false);
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = header->sectionSizeHint(column);
        if (header->sectionResizeMode(column) == QHeaderView::Interactive
            || header->sectionResizeMode(column) == QHeaderView::Fixed) {
            if (view->columnWidth(column) < needed)
                view->setColumnWidth(column, needed);
        }
    }
    // Stretched and content-sized columns share what the grid is given: the
    // grid asks for at least the room of all its captions.
    int total = 2 * view->frameWidth() + (view->verticalHeader()->isHidden() ? 0 : view->verticalHeader()->sizeHint().width());
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            total += header->sectionSizeHint(column);
    }
    if (view->minimumWidth() < total)
        view->setMinimumWidth(total);
}
