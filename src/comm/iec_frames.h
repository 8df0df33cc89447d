#pragma once

#include "comm/sayac_nokta.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The six texts of a job one exchange uses.
struct IecJobTexts
{
    QString SaySer;
    QString SayPws; // never logged
    QString Grup;
    QString Komut;
    QString SayKomut;
    QString TrhKomut;

    static IecJobTexts of(const TSayacNokta &job)
    {
        return {job.SaySer, job.SayPws, job.Grup, job.Komut, job.SayKomut, job.TrhKomut};
    }
};

// Frames of the IEC 62056-21 exchange as 7-bit text (before the parity step)
// and their block check. Transport-free.
namespace Iec {

inline constexpr char SOH = 0x01;
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ACK = 0x06;
inline constexpr char LF = 0x0A;
inline constexpr char CR = 0x0D;
inline constexpr char NAK = 0x15;
inline constexpr char SUB = 0x1A;
// Block check character of the password request SOH "P0" STX "()" ETX.
inline constexpr char kPasswordPromptBcc = 0x60;

// A reply longer than this without its end marker is no meter's: the job
// ends with the word " YanitCokUzun" instead of buffering without bound.
// Far above any real readout (the largest load profiles are a few MB).
inline constexpr qsizetype kMaxReplyBytes = 16 * 1024 * 1024;
// The cap in force: kMaxReplyBytes, unless a ScopedReplyCap lowers it (tests
// that must not push 16 MB through a pseudo-terminal on a busy machine).
qsizetype maxReplyBytes();

class ScopedReplyCap
{
public:
    explicit ScopedReplyCap(qsizetype bytes);
    ~ScopedReplyCap();
    ScopedReplyCap(const ScopedReplyCap &) = delete;
    ScopedReplyCap &operator=(const ScopedReplyCap &) = delete;

private:
    qsizetype m_previous;
};
// The log line of that end, e.g. "Yanit cok uzun: ... - PROFIL/P.01".
QString replyTooLongLogText(const QString &grup, const QString &komut);

// Exclusive or of the character codes, 0 for an empty text.
std::uint8_t CalcBcc(const QByteArray &text);

// "/?" serial "!" CR LF.
QByteArray signOnRequest(const QString &serial);
// ACK "0" baudLetter mode CR LF.
QByteArray optionSelect(char baudLetter, char mode);
// SOH "P1" STX "(" password ")" ETX BCC.
QByteArray passwordFrame(const QString &password);
// SOH "R5" STX command dateOperand meterOperand ETX BCC, or "R1" without the
// date operand for the special command "_RSE".
QByteArray readFrame(const QString &komut, const QString &trhKomut, const QString &sayKomut);
// SOH "W5" STX command meterOperand "(" password ")" ETX BCC, or "W1" without
// the password for "_RSE".
QByteArray writeFrame(const QString &komut, const QString &sayKomut, const QString &password);
// SOH "B0" ETX "q".
QByteArray breakFrame();

// Where the identification begins in received bytes is the one rule of
// util/iec_identification.h (identificationStart): the first "/" followed by
// three letters and a baud character, whatever came before it.
// Where the identification line ends: just after the LF that ends it; -1
// while no whole identification line has come.
qsizetype identificationEnd(QByteArrayView received);
// The identification line: the first whole line (ended by LF) that holds the
// identification, from its "/" on and without the line end; empty while none
// has come.
QByteArray identificationLine(QByteArrayView received);
// Bit mode of the exchange after the sign-on: 8 when any byte of the
// identification (from its "/" through its line end, or through what has
// come of it) arrived with bit 7 set, else 7. The noise before it says
// nothing about the meter; 7 without an identification.
int identificationBitMode(QByteArrayView received);
// The baud letter of an identification line: its fifth character when that is
// a baud character (a digit or "A" to "I"), else "5" (a line too short to
// have one).
char baudLetterOf(const QByteArray &identLine);
// Mode character of the acknowledgement: the first character of the command for
// the table groups ("1" when it is empty), "1" (programming mode) otherwise.
char modeCharacterOf(const QString &grup, const QString &komut);
bool isTableGroup(const QString &grup);
bool isSpecialCommand(const QString &komut); // "_RSE"

// Block check of a table readout: XOR from the character after the first STX
// through the first ETX, compared with the character after that ETX. Returns
// the check's log text; failed when it holds "BCC ERR".
QString CheckReadoutBcc(const QByteArray &raw7);
// The same for a programming-mode readout, whose start is the first STX or,
// without one, the first SUB.
QString CheckLpReadoutBcc(const QByteArray &raw7);
bool bccCheckFailed(const QString &checkText);

// Operands from people or stored rows reach a frame only as printable ASCII
// without the delimiters "(", ")", "!", "/", "?". Returns the name of the first
// field that breaks the rule (never its value), empty when the job may run.
QString invalidOperandField(const IecJobTexts &job);
inline QString invalidOperandField(const TSayacNokta &job)
{
    return invalidOperandField(IecJobTexts::of(job));
}

} // namespace Iec
