/*
 * Both public checks run one routine, which finds the block, folds it with exclusive or and words
 * the outcome as a log text; the profile flag only changes the wording. failed() tells a bad
 * outcome by searching that wording, so the error texts and the search have to change together.
 */
#include "comm/serial_bcc.h"

#include <QLocale>
#include <QTime>

namespace SerialBcc {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kSub = 0x1A;

QString check(QByteArrayView received, const QDateTime &portSetUpAt, bool profile)
{
    const QString crlf = QStringLiteral("\r\n");
    qsizetype start = received.indexOf(kStx);
    if (start < 0)
        start = received.indexOf(kSub);
    const qsizetype etx = start < 0 ? -1 : received.indexOf(kEtx, start + 1);
    // An ETX in last place means its check character has not been received, which counts as a
    // framing error.
    if (start < 0 || etx < 0 || etx + 1 >= received.size())
        return (profile ? QStringLiteral("----LP Readout BCC ERR (framing) ----")
                        : QStringLiteral("---- Readout BCC ERR (framing) ----"))
            + crlf;

    // The range leaves out the start character and takes in the ETX: start 0 and ETX 5 cover
    // positions 1 to 5, and the check character is at 6.
    const char computed = xorBcc(received.sliced(start + 1, etx - start));
    const char got = received.at(etx + 1);
    if (computed == got) {
        // A clock set back since the port setup would give a negative time, so it is raised to 0.
        const qint64 elapsed = qMax<qint64>(0, portSetUpAt.msecsTo(QDateTime::currentDateTime()));
        // The remainder keeps the value within one day, which also fits an int: 90000000 ms leaves
        // 3600000 and shows 01:00:00.
        return QStringLiteral("TS=") + QTime(0, 0).addMSecs(int(elapsed % 86400000)).toString(QStringLiteral("HH:mm:ss"))
            + crlf + (profile ? QStringLiteral("LP Readout OK. ") : QStringLiteral("Readout OK. "))
            + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    }
    return (profile ? QStringLiteral("----LP Readout BCC ERR ----") : QStringLiteral("---- Readout BCC ERR ----"))
        + crlf + QString(QChar::fromLatin1(got)) + QStringLiteral("<>") + QString(QChar::fromLatin1(computed))
        + crlf + QStringLiteral("----*----") + crlf;
}

} // namespace

char xorBcc(QByteArrayView text)
{
    char bcc = 0;
    for (const char c : text)
        bcc = char(bcc ^ c);
    return bcc;
}

QString checkReadout(QByteArrayView received, const QDateTime &portSetUpAt)
{
    return check(received, portSetUpAt, false);
}

QString checkProfile(QByteArrayView received, const QDateTime &portSetUpAt)
{
    return check(received, portSetUpAt, true);
}

bool failed(const QString &checkText)
{
    return checkText.contains(QStringLiteral("BCC ERR"));
}

} // namespace SerialBcc
