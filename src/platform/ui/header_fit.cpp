#include "platform/ui/header_fit.h"

#include <QHeaderView>
#include <QTableView>

void fitHeaderCaptions(QTableView *view)
{
    if (!view || !view->model())
        return;
    QHeaderView *header = view->horizontalHeader();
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
