#pragma once

#include "comm/iec_byte_link.h"
#include "comm/iec_frames.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct IecExchangeTiming
{
    int readTimeoutMs = 20000;
    // Factor on the fixed pauses and short waits of the sequences (150, 200,
    // 300, 333 ms, the 1000 ms wait for a block check character ...). Tests
    // shrink it; the station runs with 1.
    double pauseScale = 1.0;
};

// One IEC 62056-21 exchange for one job over an abstract byte link: sign-on,
// then the table read, the programming-mode read or the command write. It
// gathers the raw text, the success flag and the result words, and reports its
// step lines through the log callback. Runs on one thread; the link's stop
// request ends every wait quietly.
class IecExchange final
{
public:
    using LogFn = std::function<void(const QString &)>;

    IecExchange(IecByteLink &link, IecJobTexts job, IecExchangeTiming timing, LogFn log);

    // SignOn, the sequence of the job's group, then the converter check.
    void run();

    bool SignOn();
    bool ReadTable();
    bool ReadProgrammingMode();
    bool WriteCommand();

    QByteArray rawText() const { return m_buf; }
    bool okumaOK() const { return m_okumaOK; }
    QString sonuc() const { return m_sonuc; }
    int bitMode() const { return m_bitMode; }
    void appendWord(const QString &word) { m_sonuc += word; }
    void appendTrimmedWord(const QString &word) { m_sonuc = (m_sonuc + word).trimmed(); }
    void log(const QString &msg) const;

private:
    // Link operations.
    void sendFrame(const QByteArray &text, int bitMode);
    std::optional<QByteArray> readIdent(int timeoutMs);
    std::optional<QByteArray> readUntilByte(char byte, int timeoutMs);
    std::optional<QByteArray> readUntilEither(char a, char b, int timeoutMs, char &which);
    std::optional<QByteArray> readUntilSequence(const QByteArray &seq, int timeoutMs);
    std::optional<char> readOneByte(int timeoutMs);
    void pause(int ms);
    int scaled(int ms) const;
    bool stopped() const { return m_link.stopRequested(); }
    // The exchange has ended on its own (stopped, or a reply too long): the
    // step that waited adds no word of its own.
    bool ended() const { return stopped() || m_replyTooLong; }

    // Finds the end of what the reader wants in m_in from position from; -1 when absent.
    using Finder = std::function<qsizetype(qsizetype from)>;
    std::optional<QByteArray> readThrough(const Finder &find, qsizetype tailBack, int timeoutMs,
                                          const QString &errWord);
    enum class Echo { None, Undecided, Dropped };
    Echo settleEcho();
    void sendBreakIgnoringErrors();
    void closeLink();
    void bccMissing();
    void replyTooLong();
    bool byteReady();

    IecByteLink &m_link;
    IecJobTexts m_job;
    IecExchangeTiming m_timing;
    LogFn m_log;

    QByteArray m_in;         // received and not yet consumed (wire bytes)
    QByteArray m_echo;       // 7-bit copy of the last frame sent, until the reply shows it is not echoed
    QByteArray m_buf;        // raw text: cleaned characters
    QByteArray m_dataBuf;    // programming-mode data copy, 7-bit
    QByteArray m_lastWire;   // wire bytes the last read consumed
    QByteArray m_lastRaw;    // 7-bit copy of what the last read consumed
    std::uint8_t m_lastRawByte = 0;
    bool m_lastReadException = false;
    bool m_replyTooLong = false;
    bool m_okumaOK = false;
    QString m_sonuc;
    int m_bitMode = 8;
    char m_baudLetter = '5';
};
