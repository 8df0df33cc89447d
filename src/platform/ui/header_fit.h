#pragma once

class QTableView;

// Widens every column of a grid whose caption would not show whole: a column
// keeps its width when that is enough, else takes what its header needs, and
// the grid asks for the room of all its captions. Captions are not drawn bold
// for a selected row (they would outgrow that room).
void fitHeaderCaptions(QTableView *view);
