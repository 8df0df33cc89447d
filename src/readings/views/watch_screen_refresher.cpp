/*
 * Fills the watch screen in two steps: the work reads the cells from the database, and the apply
 * step it returns emits them through filled.
 */
#include "readings/views/watch_screen_refresher.h"

#include "util/lang_res.h"

#include <QLocale>

WatchScreenRefresher::WatchScreenRefresher(ConnectionParams source, QObject *parent, Clock clock)
    : QObject(parent), m_filler(std::move(source), kMinGapMs, [this] { return prepareFill(); }, this, std::move(clock))
{
    connect(&m_filler, &ViewFiller::fillFailed, this, &WatchScreenRefresher::fillFailed);
}

ViewFiller::Work WatchScreenRefresher::prepareFill()
{
    // Language and locale are read before the work runs and travel with it as copies.
    return [this, lang = GetLangResDil(), locale = QLocale()](Database &db) -> ViewFiller::Apply {
        WatchScreenCells cells = fillWatchScreen(db, lang, locale);
        return [this, cells = std::move(cells)] { Q_EMIT filled(cells); };
    };
}
