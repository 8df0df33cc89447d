#include "readings/kontak_answer.h"

#include "readings/readout_cleaning.h"
#include "readings/readout_frames.h"
#include "util/text_helpers.h"

namespace {

// The answer's second line: after the identification line, the first line of
// what its frames hold (the password request's operand and the answer, as
// they came, without what stood between them). An answer kept without frames
// is read by its lines from the identification on: a stray line before it (a
// "/P" line) would otherwise take its place.
QString secondLine(const QString &raw)
{
    const QString framed = readoutFramesText(raw);
    if (!framed.isEmpty()) {
        const QStringList lines = splitReadoutLines(framed);
        return lines.isEmpty() ? QString() : lines.first();
    }
    const QStringList lines = splitReadoutLines(raw.sliced(qMax<qsizetype>(identificationStart(raw), 0)));
    return lines.size() >= 2 ? lines.at(1) : QString();
}

} // namespace

int ParseKontakReadout(const QString &raw)
{
    const QString state = TextBetweenNth(secondLine(raw), u'(', u')', 2);
    if (state == u"BBBBBB")
        return 0;
    if (state == u"ABBBBB")
        return 1;
    return -1;
}
