#include "readings/kontak_answer.h"

#include "readings/readout_cleaning.h"
#include "util/text_helpers.h"

int ParseKontakReadout(const QString &raw)
{
    const QStringList lines = splitReadoutLines(raw);
    const QString line = lines.size() >= 2 ? lines.at(1) : QString();
    const QString state = TextBetweenNth(line, u'(', u')', 2);
    if (state == u"BBBBBB")
        return 0;
    if (state == u"ABBBBB")
        return 1;
    return -1;
}
