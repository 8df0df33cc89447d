#pragma once

#include "app/meters/meter_row.h"

#include <QString>

// The rules of the meter list that need no widget.

// Commas become ';', the list is split at ';' (a ';' inside double quotes
// does not split), items are trimmed, empty ones dropped, and the rest
// joined with ';'.
QString NormalizeContactList(const QString &text);

// Before a store: `AboneNo`, `FirmaAdi` and `KontakKisi` trimmed, `CepTel`
// and `Eposta` normalised.
void normalizeBeforePost(MeterRow &row);

// The fields a choice of connection kind fills (the prompts in the language
// given; another language writes empty prompts).
void applyConnectionDefaults(MeterRow &row, const QString &comType, int dil);

// A message box's text and caption.
struct MeterWarning
{
    QString text;
    QString caption;
};

// Shown on a double click in the grid: do not change the serial number.
MeterWarning serialNumberWarning(int dil);
// Shown after "Optic" is chosen: the speed must be 300 (mode C).
MeterWarning opticSpeedWarning(const QString &comType, int dil);
