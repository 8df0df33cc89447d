#pragma once

#include <cstdint>
#include <map>
#include <string>

// The meter side of IEC 62056-21 mode C, free of any transport: bytes in,
// bytes out. Written on its own (not on the station's protocol code) so that
// it checks the station instead of agreeing with it.

enum class WrongPasswordReply { Nak, Break, Error };

// Faults a test or a person can switch on.
struct MeterFaults
{
    bool silent = false;                  // answers nothing at all
    std::string gatewayText;              // answered to a sign-on instead of the identification ("Attention", "VARIOMOD XC METER")
    WrongPasswordReply wrongPassword = WrongPasswordReply::Nak;
    bool nakEveryPassword = false;        // NAK even to the right password
    bool errorReply = false;              // "(ERROR)" to every read command
    int wrongBccFirst = 0;                // the first k data messages carry a wrong block check
    bool missingBcc = false;              // data messages end with ETX and no block check
    bool eotEnding = false;               // data messages end with EOT (and the block check) instead of ETX
    long closeAfterBytes = -1;            // close the link after this many bytes of a data message
    bool byteAtATime = false;             // send byte by byte
    bool echo = false;                    // echo every byte received, as some line converters do
    bool sevenBitReplies = false;         // replies with bit 7 cleared instead of even parity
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
    std::string relayState = "BBBBBB";
};

class MeterProtocol
{
public:
    struct Output
    {
        std::string bytes;                // wire bytes, parity applied
        long closeAfter = -1;             // >= 0: close the link after this many of them
        bool dataMessage = false;         // the bytes carry a data message (fault switches apply)
    };

    MeterProtocol(MeterIdentity identity, const MeterFaults *faults);

    // Feeds received wire bytes; returns what the meter answers now.
    Output feed(const std::string &wire);
    // The link went away or stayed quiet too long: back to the start.
    void reset();

    const std::string &relayState() const { return m_identity.relayState; }
    std::string registerValue(const std::string &address) const;
    int signOnCount() const { return m_signOns; }
    int dataMessageCount() const { return m_dataMessages; }
    char lastModeCharacter() const { return m_lastMode; }
    // The identity and faults may be changed between links.
    void setIdentity(const MeterIdentity &identity) { m_identity = identity; }

    static std::uint8_t bcc(const std::string &bytes);
    static std::string withEvenParity(const std::string &text);

private:
    enum class State { Idle, AwaitOption, Programming, Authorised };

    Output handleLine(const std::string &line);
    Output handleCommand(const std::string &frame);
    Output dataMessage(const std::string &body);
    Output plain(const std::string &text) const;
    std::string readout(char mode) const;
    std::string profile(const std::string &address, const std::string &operand) const;
    std::string eventLog(const std::string &address) const;

    MeterIdentity m_identity;
    const MeterFaults *m_faults;
    State m_state = State::Idle;
    std::string m_pending;
    std::map<std::string, std::string> m_registers;
    int m_signOns = 0;
    int m_dataMessages = 0;
    char m_lastMode = 0;
};
