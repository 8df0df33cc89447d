#include "readings/readout_frames.h"

#include "util/iec_identification.h"

namespace {

constexpr char16_t kSoh = 0x01;
constexpr char16_t kStx = 0x02;
constexpr char16_t kEtx = 0x03;
constexpr char16_t kEot = 0x04;
constexpr char16_t kSub = 0x1A;

bool isFrameStart(QChar c)
{
    return c == QChar(kSoh) || c == QChar(kStx) || c == QChar(kSub);
}

bool isFrameEnd(QChar c)
{
    return c == QChar(kEtx) || c == QChar(kEot);
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Where the text of the frame starting at `at` begins: after the STX (or
// SUB) of data, after SOH, two command characters and STX of a request; the
// index of its ETX for a request without an operand; -1 when no frame
// starts there (a SOH that is not followed by a command).
qsizetype frameTextStart(QStringView raw, qsizetype at)
{
    if (raw[at] != QChar(kSoh))
        return at + 1;
    if (raw.size() - at < 4)
        return -1;
    for (qsizetype k = at + 1; k < at + 3; ++k) {
        if (isFrameStart(raw[k]) || isFrameEnd(raw[k]) || isLineBreak(raw[k]))
            return -1;
    }
    const QChar after = raw[at + 3];
    if (after == QChar(kEtx))
        return at + 3;
    return after == QChar(kStx) || after == QChar(kSub) ? at + 4 : -1;
}

} // namespace

ReadoutFrames readReadoutFrames(QStringView raw)
{
    ReadoutFrames read;
    const qsizetype size = raw.size();
    qsizetype at = 0;
    if (const qsizetype start = identificationStart(raw); start >= 0) {
        at = start;
        while (at < size && !isLineBreak(raw[at]))
            ++at;
        read.identification = raw.sliced(start, at - start);
    }
    while (at < size) {
        if (!isFrameStart(raw[at])) {
            ++at; // outside every frame
            continue;
        }
        const qsizetype textStart = frameTextStart(raw, at);
        if (textStart < 0) {
            ++at;
            continue;
        }
        qsizetype end = textStart;
        while (end < size && !isFrameStart(raw[end]) && !isFrameEnd(raw[end]))
            ++end;
        if (end < size && isFrameStart(raw[end])) {
            at = end; // broken off by the next frame: it was noise
            continue;
        }
        ReadoutFrame frame;
        frame.kind = raw[at] == QChar(kSoh) ? ReadoutFrame::Kind::Request : ReadoutFrame::Kind::Data;
        frame.text = raw.sliced(textStart, end - textStart);
        frame.ended = end < size;
        read.frames.append(frame);
        at = end + 2; // the end character and the block check character
    }
    return read;
}

ReadoutData readoutData(const QString &raw)
{
    const ReadoutFrames read = readReadoutFrames(raw);
    ReadoutData data;
    qsizetype count = 0;
    qsizetype size = 0;
    for (const ReadoutFrame &frame : read.frames) {
        if (frame.kind == ReadoutFrame::Kind::Data && !frame.text.isEmpty()) {
            ++count;
            size += frame.text.size();
            data.text = frame.text;
        }
    }
    if (count <= 1) {
        data.owner = raw;
        return data;
    }
    data.owner.reserve(size);
    for (const ReadoutFrame &frame : read.frames) {
        if (frame.kind == ReadoutFrame::Kind::Data)
            data.owner += frame.text;
    }
    data.text = data.owner;
    return data;
}

QString readoutFramesText(const QString &raw)
{
    QString text;
    for (const ReadoutFrame &frame : readReadoutFrames(raw).frames)
        text += frame.text;
    return text;
}
