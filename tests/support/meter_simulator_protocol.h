#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ctime>
#include <string>

// The meter side of IEC 62056-21 mode C, free of any transport: characters
// in, characters out, both as 7-bit text (the transport applies what the
// line does to bit 7). Written on its own (not on the station's protocol
// code) so that it checks the station instead of agreeing with it.

enum class WrongPasswordReply { Nak, Break, Error };

// Where the line noise of MeterFaults::lineNoise comes: before the
// identification (a noisy or waking line), between the identification and
// what answers the option select (the password request or the data: what a
// baud switch leaves), between the password request and the ACK of the
// password, or before every partial block after the first.
enum class NoiseGap { BeforeIdentification, AfterIdentification, BeforeAck, BetweenBlocks };

// Faults and options a test or a person can switch on.
struct MeterFaults
{
    bool silent = false;                  // answers nothing at all
    std::string gatewayText;              // answered to a sign-on instead of the identification ("Attention", "VARIOMOD XC METER")
    WrongPasswordReply wrongPassword = WrongPasswordReply::Nak;
    bool nakEveryPassword = false;        // NAK even to the right password
    bool errorReply = false;              // "(ERROR)" to every read command
    bool silentToCommands = false;        // no answer to read and write commands (programming mode hangs)
    int wrongBccFirst = 0;                // the first k data messages carry a wrong block check
    bool missingBcc = false;              // data messages end with ETX and no block check
    bool eotEnding = false;               // data messages end with EOT (and the block check) instead of ETX
    long closeAfterBytes = -1;            // close the link after this many bytes of a data message
    int hangUpAfterDataMs = -1;           // >= 0: hang up this long after a whole data message
    bool endlessReply = false;            // a data message never ends: lines follow without end marker
    bool byteAtATime = false;             // send byte by byte
    bool echo = false;                    // echo every byte received at once, as some line converters do
    bool parityReplies = false;           // TCP: replies carry even parity in bit 7 (a converter that passes it)
    std::string promptOperand;            // the password request carries "(" this ")" instead of "()"
    std::string lineNoise;                // sent at noiseAt, as a noisy line gives it
    NoiseGap noiseAt = NoiseGap::BeforeIdentification;
    bool strictOptionSelect = false;      // an option select with another baud letter than the identification's is ignored
    int linksServed = -1;                 // TCP, >= 0: links after the first this many are accepted and closed at once
    int partialBlockBytes = 0;            // > 0: programming-mode reads come in partial blocks of about this size
};

struct MeterIdentity
{
    std::string serial = "12345678";
    std::string password = "00000000";
    std::string manufacturer = "VLK";
    char baudLetter = '5';
    std::string model = "VemraSim";
    int tabloFillerLines = 0;             // extra register lines to make a long readout
    int profileMaxPeriods = 96;
    int profileChannels = 2;              // channels of a profile period ("1.5.0", "2.5.0", "3.5.0", ...)
    bool profileWholeMemory = false;      // a profile answer holds every stored period up to now, whatever range was asked
    int profileBlockPeriods = 0;          // > 0: a profile answer starts a new block after this many periods
    std::string relayState = "BBBBBB";
    std::time_t clock = 0;                // the meter's clock stands at this time; 0: it follows the computer's
};

class MeterProtocol
{
public:
    struct Output
    {
        std::string text;                 // 7-bit characters to send
        long closeAfter = -1;             // >= 0: close the link after this many of them
        bool dataMessage = false;         // the text carries a data message
        int switchToBaud = 0;             // > 0: the meter answers at this rate from now on
        bool endless = false;             // lines without end marker follow the text, without end
        int hangUpAfterMs = -1;           // >= 0: hang up this long after the text went out
    };

    MeterProtocol(MeterIdentity identity, const MeterFaults *faults);

    // Feeds received characters (bit 7 already dealt with by the line);
    // returns what the meter answers now.
    Output feed(const std::string &chars);
    // The link went away or stayed quiet too long: back to the start.
    void reset();

    const std::string &relayState() const { return m_identity.relayState; }
    std::string registerValue(const std::string &address) const;
    int signOnCount() const { return m_signOns; }
    // At the start: waiting for a sign-on (after a readout, a break or a reset).
    bool idle() const { return m_state == State::Idle; }
    int dataMessageCount() const { return m_dataMessages; }
    int repeatCount() const { return m_repeats; }
    char lastModeCharacter() const { return m_lastMode; }
    // The identity and faults may be changed between links.
    void setIdentity(const MeterIdentity &identity) { m_identity = identity; }

    static std::uint8_t bcc(const std::string &bytes);
    static std::string withEvenParity(const std::string &text);
    // Rate of a baud letter of mode C ("0".."9"); 0 for any other letter.
    static int baudOfLetter(char letter);
    // Filler lines of an endless reply, about `size` characters.
    static std::string endlessChunk(std::size_t size);

private:
    enum class State { Idle, AwaitOption, Programming, Authorised };

    Output handleLine(const std::string &line);
    Output handleCommand(const std::string &frame);
    Output dataMessage(const std::string &body, char end = 0);
    Output partialBlocks(const std::string &body);
    Output nextBlock();
    Output remember(Output out);
    // The line noise in front of `out` when it goes at `gap`.
    Output withNoiseAt(NoiseGap gap, Output out) const;
    std::string readout(char mode) const;
    std::string profile(const std::string &address, const std::string &operand) const;
    std::string eventLog(const std::string &address) const;
    std::time_t meterTime() const;

    MeterIdentity m_identity;
    const MeterFaults *m_faults;
    State m_state = State::Idle;
    std::string m_pending;
    std::map<std::string, std::string> m_registers;
    std::deque<std::string> m_blocks;     // partial blocks still to send, each with its end character
    // The last message, for a repeat after NAK: a data message is built
    // again from its body (so a corrupted block check is not repeated blindly).
    Output m_last;
    std::string m_lastBody;
    char m_lastEnd = 0;
    int m_signOns = 0;
    int m_dataMessages = 0;
    int m_repeats = 0;
    char m_lastMode = 0;
};
