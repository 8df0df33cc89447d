/*
 * Builds the frames sent to a meter, reads its identification line and checks the block check
 * character of its replies. The frame builders turn operands into ASCII and, for the SOH frames,
 * append an XOR checksum; they replace bad characters silently, so invalidOperandField has to be
 * asked beforehand to have a job refused. The readout checks return a text for the log, and
 * bccCheckFailed recovers the verdict from that text. Apart from the reply cap, an atomic shared
 * by the whole process, the functions keep no state.
 */
#include "comm/iec_frames.h"

#include "util/iec_identification.h"

#include <QDateTime>
#include <QLocale>

#include <atomic>

namespace Iec {
namespace {

QByteArray ascii(const QString &text)
{
    // Operands are checked to be printable ASCII before a frame is built; any
    // character outside it becomes "?" rather than a control byte.
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Works on UTF-16 units, so the output has the same length as the input; a character
        // outside the basic plane gives two "?".
        const char16_t u = c.unicode();
        out.append(u >= 0x20 && u < 0x7F ? static_cast<char>(u) : '?');
    }
    return out;
}

// The checksum leaves out SOH but covers the rest, including the ETX the callers append. The two
// extra bytes reserved are SOH and the checksum.
QByteArray withBcc(const QByteArray &afterSoh)
{
    QByteArray frame;
    frame.reserve(afterSoh.size() + 2);
    frame.append(SOH);
    frame.append(afterSoh);
    frame.append(static_cast<char>(CalcBcc(afterSoh)));
    return frame;
}

QString checkFrom(const QByteArray &raw7, qsizetype start, const QString &label)
{
    const QString framing = QStringLiteral("---- %1 BCC ERR (framing) ----").arg(label);
    if (start < 0)
        return framing;
    const qsizetype etx = raw7.indexOf(ETX, start + 1);
    // An ETX as the very last byte means the checksum never arrived, which counts as a framing
    // error rather than a mismatch.
    if (etx < 0 || etx + 1 >= raw7.size())
        return framing;
    // Covers the bytes after the start character up to and including ETX. With STX at 0, "A" at 1
    // and ETX at 2, mid(1, 2) gives 0x41 ^ 0x03 = 0x42, to be compared with the byte at 3.
    const std::uint8_t computed = CalcBcc(raw7.mid(start + 1, etx - start));
    const auto received = static_cast<std::uint8_t>(raw7.at(etx + 1));
    if (computed == received)
        return QStringLiteral("%1 OK. %2")
            .arg(label, QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    return QStringLiteral("---- %1 BCC ERR ----\r\n%2<>%3\r\n----*----")
        .arg(label)
        .arg(received)
        .arg(computed);
}

bool isPrintableAsciiWithoutDelimiters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F)
            return false;
        // These characters structure the frames, so inside an operand they could end it early. An
        // empty text passes.
        if (u == u'(' || u == u')' || u == u'!' || u == u'/' || u == u'?')
            return false;
    }
    return true;
}

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::uint8_t CalcBcc(const QByteArray &text)
{
    std::uint8_t bcc = 0;
    for (const char c : text)
        bcc ^= static_cast<std::uint8_t>(c);
    return bcc;
}

QByteArray signOnRequest(const QString &serial)
{
    // An empty serial gives the general request "/?!" with CR LF, which names no particular meter.
    return QByteArrayLiteral("/?") + ascii(serial.trimmed()) + QByteArrayLiteral("!\r\n");
}

QByteArray optionSelect(char baudLetter, char mode)
{
    QByteArray frame;
    // Baud letter "5" and mode "1" give ACK, "051", CR, LF. This frame carries no checksum.
    frame.append(ACK).append('0').append(baudLetter).append(mode).append(CR).append(LF);
    return frame;
}

QByteArray passwordFrame(const QString &password)
{
    QByteArray body = QByteArrayLiteral("P1");
    body.append(STX).append('(').append(ascii(password.trimmed())).append(')').append(ETX);
    return withBcc(body);
}

QByteArray readFrame(const QString &komut, const QString &trhKomut, const QString &sayKomut)
{
    const QString command = komut.trimmed();
    QByteArray body;
    // The special command is read with R1 and leaves trhKomut out; other commands use R5 with
    // trhKomut ahead of sayKomut.
    if (isSpecialCommand(command)) {
        body = QByteArrayLiteral("R1");
        body.append(STX).append(ascii(command)).append(ascii(sayKomut));
    } else {
        body = QByteArrayLiteral("R5");
        body.append(STX).append(ascii(command)).append(ascii(trhKomut)).append(ascii(sayKomut));
    }
    body.append(ETX);
    return withBcc(body);
}

QByteArray writeFrame(const QString &komut, const QString &sayKomut, const QString &password)
{
    const QString command = komut.trimmed();
    QByteArray body;
    if (isSpecialCommand(command)) {
        body = QByteArrayLiteral("W1");
        body.append(STX).append(ascii(command)).append(ascii(sayKomut));
    } else {
        body = QByteArrayLiteral("W5");
        body.append(STX).append(ascii(command)).append(ascii(sayKomut));
        // Only the W5 form carries the password, in parentheses of its own after the operand.
        // sayKomut brings its own parentheses, which invalidOperandField demands for KOMUTSET.
        body.append('(').append(ascii(password.trimmed())).append(')');
    }
    body.append(ETX);
    return withBcc(body);
}

QByteArray breakFrame()
{
    // The literal is split because "\x01B0" would be read as one long hex escape. "q" is the
    // checksum: 0x42 ^ 0x30 ^ 0x03 = 0x71.
    return QByteArray("\x01" "B0" "\x03" "q", 5);
}

char baudLetterOf(const QByteArray &identLine)
{
    // The fifth character goes back as it stands when it is a baud
    // character; a short line would put its CR or LF there, which never goes
    // into the acknowledgement.
    if (identLine.size() >= 5) {
        // The parity bit is masked off, so the letter is recognised on a 7-bit line too.
        const char c = char(identLine.at(4) & 0x7F);
        if (isIdentificationBaudCharacter(char16_t(c)))
            return c;
    }
    return '5';
}

qsizetype identificationEnd(QByteArrayView received)
{
    const qsizetype start = identificationStart(received);
    if (start < 0)
        return -1;
    const qsizetype lf = received.indexOf('\n', start);
    // One past the LF, or -1 while the line is still incomplete.
    return lf < 0 ? -1 : lf + 1;
}

QByteArray identificationLine(QByteArrayView received)
{
    const qsizetype end = identificationEnd(received);
    if (end < 0)
        return {};
    const qsizetype start = identificationStart(received);
    // The slice drops the LF and the loop drops the CRs, with or without parity bit: "/ABC5" CR LF
    // has its end at 7, the slice takes 6 bytes and "/ABC5" remains.
    QByteArray line = received.sliced(start, end - 1 - start).toByteArray();
    while (!line.isEmpty() && (line.back() & 0x7F) == '\r')
        line.chop(1);
    return line;
}

int identificationBitMode(QByteArrayView received)
{
    const qsizetype start = identificationStart(received);
    if (start < 0)
        return 7;
    const qsizetype lf = received.indexOf('\n', start);
    // One byte with the high bit set is enough for 8. Without an LF the rest of the buffer is
    // examined.
    for (const char c : received.sliced(start, (lf < 0 ? received.size() : lf + 1) - start)) {
        if (static_cast<unsigned char>(c) & 0x80u)
            return 8;
    }
    return 7;
}

bool isTableGroup(const QString &grup)
{
    return grup == u"TABLO" || grup == u"TABLO3" || grup == u"SERVIS";
}

bool isSpecialCommand(const QString &komut)
{
    return komut.trimmed() == u"_RSE";
}

char modeCharacterOf(const QString &grup, const QString &komut)
{
    if (!isTableGroup(grup))
        return '1';
    if (komut.isEmpty())
        return '1';
    // For a table group the mode is the first character of Komut, untrimmed: "3" selects mode "3".
    // Empty or unprintable input falls back to "1".
    const char16_t first = komut.at(0).unicode();
    return first >= 0x20 && first < 0x7F ? static_cast<char>(first) : '1';
}

QString CheckReadoutBcc(const QByteArray &raw7)
{
    return checkFrom(raw7, raw7.indexOf(STX), QStringLiteral("Readout"));
}

QString CheckLpReadoutBcc(const QByteArray &raw7)
{
    // SUB counts as the start only when there is no STX anywhere in the data.
    qsizetype start = raw7.indexOf(STX);
    if (start < 0)
        start = raw7.indexOf(SUB);
    return checkFrom(raw7, start, QStringLiteral("LP Readout"));
}

bool bccCheckFailed(const QString &checkText)
{
    // Depends on the wording in checkFrom: both of its error texts contain "BCC ERR" and the OK
    // text doesn't. Change them together.
    return checkText.contains(u"BCC ERR");
}

// Names the first operand that fails, for the message; an empty result means that all checks
// passed. Table groups skip the password check and may have delimiters in Komut.
QString invalidOperandField(const IecJobTexts &job)
{
    if (!isPrintableAsciiWithoutDelimiters(job.SaySer))
        return QStringLiteral("seri numarasi");
    if (!isTableGroup(job.Grup)) {
        if (!isPrintableAsciiWithoutDelimiters(job.SayPws))
            return QStringLiteral("sifre");
        if (!isPrintableAsciiWithoutDelimiters(job.Komut))
            return QStringLiteral("komut");
    } else if (!isPrintableAscii(job.Komut)) {
        return QStringLiteral("komut");
    }
    if (job.Grup == u"KOMUTSET") {
        const QString op = job.SayKomut;
        // The size test stops a lone character from serving as both parentheses. "(12)" is checked
        // as "12", and "()" passes with an empty value.
        const bool wrapped = op.size() >= 2 && op.startsWith(u'(') && op.endsWith(u')');
        if (!wrapped || !isPrintableAsciiWithoutDelimiters(op.mid(1, op.size() - 2)))
            return QStringLiteral("ayar degeri");
    } else if (!isPrintableAscii(job.SayKomut)) {
        return QStringLiteral("sayac operandi");
    }
    if (!isPrintableAscii(job.TrhKomut))
        return QStringLiteral("tarih operandi");
    return {};
}

} // namespace Iec

namespace {
std::atomic<qsizetype> g_maxReplyBytes{Iec::kMaxReplyBytes};
} // namespace

qsizetype Iec::maxReplyBytes()
{
    // Relaxed order is enough, as no other data is published along with the cap.
    return g_maxReplyBytes.load(std::memory_order_relaxed);
}

// Keeps the cap it replaces, so nested scopes must end in reverse order to restore the right one.
Iec::ScopedReplyCap::ScopedReplyCap(qsizetype bytes) : m_previous(g_maxReplyBytes.exchange(bytes))
{
}

Iec::ScopedReplyCap::~ScopedReplyCap()
{
    g_maxReplyBytes.store(m_previous);
}

QString Iec::replyTooLongLogText(const QString &grup, const QString &komut)
{
    return QStringLiteral("Yanit cok uzun: %1 MB icinde bitis isareti gelmedi, baglanti kapatildi (okuma hatasi) - %2/%3")
        .arg(maxReplyBytes() / (1024 * 1024))
        .arg(grup, komut);
}
