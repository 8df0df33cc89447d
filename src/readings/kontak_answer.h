#pragma once

#include <QString>

// The contactor state of a "KOMUTOKU" answer (`ParseKontakReadout`): the
// text between the second "(" and the second ")" of the answer's second
// line; "BBBBBB" gives 0, "ABBBBB" gives 1, anything else -1 (no state).
// The comparison is exact and case-sensitive.
int ParseKontakReadout(const QString &raw);
