#include "readings/kontak_answer.h"

#include "readings/readout_cleaning.h"
#include "util/text_helpers.h"

int ParseKontakReadout(const QString &raw)
{
    // The lines from the identification on: a stray line before it (a "/P"
    // line) would otherwise take its place.
    const QStringList lines = splitReadoutLines(raw.sliced(qMax<qsizetype>(identificationStart(raw), 0)));
    const QString line = lines.size() >= 2 ? lines.at(1) : QString();
    const QString state = TextBetweenNth(line, u'(', u')', 2);
    if (state == u"BBBBBB")
        return 0;
    if (state == u"ABBBBB")
        return 1;
    return -1;
}
