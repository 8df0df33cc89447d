#pragma once

#include "comm/sayac_nokta.h"

#include <QString>

#include <memory>

// The station's readings processing behind the channel pool, for the engine
// benchmark: a product folder of its own with the real encrypted database,
// the readout parser with its sheets and the background writers, fed by the
// pool's read-done calls as the main window feeds them.
class ReadingsRoad
{
public:
    ReadingsRoad();
    ~ReadingsRoad();
    ReadingsRoad(const ReadingsRoad &) = delete;
    ReadingsRoad &operator=(const ReadingsRoad &) = delete;

    void readDone(const TSayacKontekst &ctx, const QString &memoText, bool ok, const QString &sonuc);
    // Waits until every handed reading is stored; the milliseconds waited.
    double waitUntilStored();
    // Index rows stored so far.
    int storedIndexRows() const;
    // Sheet files written so far under the readings folder.
    int sheetFiles() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
