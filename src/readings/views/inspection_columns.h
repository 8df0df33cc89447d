#pragma once

#include "readings/views/view_rows_model.h"

#include <QList>

// The columns of the inspection page's panes, captioned in the interface
// language.
QList<ViewColumn> meterListColumns();
QList<ViewColumn> indexColumns();
QList<ViewColumn> screenLogColumns();
QList<ViewColumn> osfColumns();
// The upper profile grid (multiplied sums) or the lower one (plain sums).
QList<ViewColumn> profileColumns(bool multiplied);
QList<ViewColumn> eventColumns();
QList<ViewColumn> notificationColumns();
