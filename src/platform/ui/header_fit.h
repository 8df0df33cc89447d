#pragma once

class QTableView;

// Widens every column of a grid whose caption would not show whole: a column
// keeps its width when that is enough, else takes what its header needs, and
// the grid asks for the room of all its captions. Captions are not drawn bold
// for a selected row (they would outgrow that room).
void fitHeaderCaptions(QTableView *view);

class QHeaderView;

// A caption wider than its section is cut at its end with "…", in the font
// it is drawn in (bold for a selected row), instead of being clipped at both
// ends around its centre.
void elideHeaderCaptions(QHeaderView *header);
