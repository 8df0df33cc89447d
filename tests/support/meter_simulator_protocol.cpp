/*
 * Plays the meter's side of an IEC 62056-21 mode C dialogue as a state machine without any input
 * or output of its own: characters go into feed(), and an Output with the answer and hints on
 * timing, rate and hang-up comes back. feed() cuts the characters into messages; sign-on and
 * option lines go to handleLine(), and once programming mode is on, framed commands go to
 * handleCommand(). Answers are kept in m_last, and data messages also as body and end character,
 * so that a NAK can bring them again. The faults are read through a pointer at each step, so the
 * owner can change them between calls but must not do so during one.
 */
#include "meter_simulator_protocol.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
constexpr char SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, NAK = 0x15;

std::string stamp(std::time_t t, const char *format)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// A time stamp as meters send it in block headers and event records: the
// season digit (1 summer time, 0 winter time), then yymmddhhmmss, in local
// time.
std::string meterStamp(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%y%m%d%H%M%S", &tm);
    return std::string(tm.tm_isdst > 0 ? "1" : "0") + buf;
}

bool isSummerTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_isdst > 0;
}

// "yymmddhhmm" as a local time; -1 when it does not read.
std::time_t parseStamp(const std::string &text)
{
    // Just the first ten characters count, so the rest of an operand may follow them.
    if (text.size() < 10)
        return -1;
    for (size_t i = 0; i < 10; ++i)
        if (text[i] < '0' || text[i] > '9')
            return -1;
    std::tm tm{};
    // Two-digit years mean 2000 to 2099: "2603011530" is 1 March 2026, 15:30. Fields out of range
    // are not refused; mktime carries them over.
    tm.tm_year = 100 + std::stoi(text.substr(0, 2));
    tm.tm_mon = std::stoi(text.substr(2, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(4, 2));
    tm.tm_hour = std::stoi(text.substr(6, 2));
    tm.tm_min = std::stoi(text.substr(8, 2));
    // -1 lets mktime find out whether summer time applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The width leaves six digits before the point: 123.456 with 3 decimals is ten characters wide,
// "000123.456".
std::string fixed(double v, int decimals)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%0*.*f", 7 + decimals, decimals, v);
    return buf;
}
} // namespace

// XOR over exactly the bytes given. Callers leave out the leading SOH or STX and include the
// closing ETX or EOT; "B0" with ETX gives 0x42 ^ 0x30 ^ 0x03 = 0x71.
std::uint8_t MeterProtocol::bcc(const std::string &bytes)
{
    std::uint8_t x = 0;
    for (const char c : bytes)
        x ^= static_cast<std::uint8_t>(c);
    return x;
}

// Any bit 7 already present is dropped first. ACK (0x06, two bits set) stays as it is, while "1"
// (0x31, three bits) becomes 0xB1.
std::string MeterProtocol::withEvenParity(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        auto b = static_cast<std::uint8_t>(c & 0x7F);
        int ones = 0;
        for (int i = 0; i < 7; ++i)
            ones += (b >> i) & 1;
        if (ones % 2)
            b |= 0x80;
        c = static_cast<char>(b);
    }
    return out;
}

// '5' gives 9600. Other characters than digits give 0, which feed() takes as no change of rate.
int MeterProtocol::baudOfLetter(char letter)
{
    static constexpr int kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (letter < '0' || letter > '9')
        return 0;
    return kRates[letter - '0'];
}

// Appends whole 14-byte lines until the size is reached, so the result can be a little longer:
// 65536 gives 4682 lines, 65548 bytes.
std::string MeterProtocol::endlessChunk(std::size_t size)
{
    std::string chunk;
    chunk.reserve(size + 16);
    while (chunk.size() < size)
        chunk += "(0000000000)\r\n";
    return chunk;
}

// The faults are not owned and must outlive this object. The clock registers are filled once,
// here, so reading them by command gives this moment or what was written since, whereas readout()
// asks for the time anew.
MeterProtocol::MeterProtocol(MeterIdentity identity, const MeterFaults *faults)
    : m_identity(std::move(identity))
    , m_faults(faults)
{
    m_registers["0.9.1"] = stamp(meterTime(), "%H:%M:%S");
    m_registers["0.9.2"] = stamp(meterTime(), "%y-%m-%d");
    m_registers["1.8.0"] = "000123.456*kWh";
    m_registers["96.1.0"] = m_identity.serial;
}

// Ends the session, not the meter's memory: registers, relay state and counters survive. Values
// written on one link can be read on the next, and wrongBccFirst does not start counting again.
void MeterProtocol::reset()
{
    m_state = State::Idle;
    m_pending.clear();
    m_blocks.clear();
    m_last = {};
    m_lastBody.clear();
}

std::string MeterProtocol::registerValue(const std::string &address) const
{
    const auto it = m_registers.find(address);
    return it == m_registers.end() ? std::string() : it->second;
}

// For answers that are not data messages. The empty m_lastBody tells feed() to repeat the stored
// text as it is instead of building it again.
MeterProtocol::Output MeterProtocol::remember(Output out)
{
    m_last = out;
    m_lastBody.clear();
    return out;
}

namespace {
MeterProtocol::Output text(const std::string &chars)
{
    MeterProtocol::Output out;
    out.text = chars;
    return out;
}
} // namespace

// Callers apply this after the answer was stored, so a repeat on NAK comes without the noise.
// closeAfter moves along to keep counting from the message itself: 5 noise bytes turn 10 into 15.
MeterProtocol::Output MeterProtocol::withNoiseAt(NoiseGap gap, Output out) const
{
    if (m_faults->noiseAt != gap || m_faults->lineNoise.empty())
        return out;
    out.text.insert(0, m_faults->lineNoise);
    if (out.closeAfter >= 0)
        out.closeAfter += static_cast<long>(m_faults->lineNoise.size());
    return out;
}

// Frames a body as STX, body, end character and check character. An end of 0 leaves the choice to
// the eotEnding fault; partial blocks pass their own.
MeterProtocol::Output MeterProtocol::dataMessage(const std::string &body, char end)
{
    ++m_dataMessages;
    Output out;
    out.dataMessage = true;
    out.closeAfter = m_faults->closeAfterBytes;
    if (m_faults->endlessReply) {
        // Lines follow without end; the "!" of a readout never comes.
        std::string start = body;
        if (start.size() >= 3 && start.compare(start.size() - 3, 3, "!\r\n") == 0)
            start.resize(start.size() - 3);
        out.text = std::string(1, STX) + start;
        out.endless = true;
        // An endless message cannot be repeated, so a later NAK finds nothing to send.
        m_last = {};
        m_lastBody.clear();
        return out;
    }
    std::string block = body;
    block += end ? end : (m_faults->eotEnding ? EOT : ETX);
    std::uint8_t check = bcc(block);
    // With wrongBccFirst 2, messages 1 and 2 carry a wrong check and the third a right one.
    // Repeats count as messages, so a client that keeps sending NAK gets a good copy in the end.
    if (m_dataMessages <= m_faults->wrongBccFirst)
        check ^= 0x5A;
    out.text = std::string(1, STX) + block;
    if (!m_faults->missingBcc)
        out.text += static_cast<char>(check);
    out.hangUpAfterMs = m_faults->hangUpAfterDataMs;
    m_last = out;
    // Body and end are kept beside the finished text so that a repeat is framed afresh under the
    // faults then in force.
    m_lastBody = body;
    m_lastEnd = end;
    return out;
}

MeterProtocol::Output MeterProtocol::partialBlocks(const std::string &body)
{
    // Whole lines per block while they fit; every block but the last ends
    // with EOT, and the client asks for the next one with ACK.
    m_blocks.clear();
    const std::size_t size = static_cast<std::size_t>(m_faults->partialBlockBytes);
    std::string block;
    for (std::size_t pos = 0; pos < body.size();) {
        std::size_t lineEnd = body.find('\n', pos);
        lineEnd = lineEnd == std::string::npos ? body.size() : lineEnd + 1;
        // With a size of 100 and lines of 40 bytes, two lines fill a block, as a third would make
        // 120. A line longer than the size is not split but gets a block to itself.
        if (!block.empty() && block.size() + (lineEnd - pos) > size) {
            m_blocks.push_back(block);
            block.clear();
        }
        block += body.substr(pos, lineEnd - pos);
        pos = lineEnd;
    }
    m_blocks.push_back(block);
    return nextBlock();
}

MeterProtocol::Output MeterProtocol::nextBlock()
{
    if (m_blocks.empty())
        return {};
    const std::string block = m_blocks.front();
    // The block is removed before the end character is chosen: an empty queue then means this was
    // the last one, which closes with ETX.
    m_blocks.pop_front();
    return dataMessage(block, m_blocks.empty() ? ETX : EOT);
}

// Characters may arrive in any portions: an unfinished message waits in m_pending for the next
// call, and the answers to several messages in one portion are joined. A silent meter drops its
// input, so nothing is left to answer when the fault is lifted.
MeterProtocol::Output MeterProtocol::feed(const std::string &chars)
{
    Output out;
    if (m_faults->silent)
        return out;
    const auto add = [&out](const Output &step) {
        // Must run before the text is appended, because it turns an offset within this step into
        // one within the joined answer: 20 bytes already there and closeAfter 10 make 30.
        if (step.closeAfter >= 0)
            out.closeAfter = static_cast<long>(out.text.size()) + step.closeAfter;
        out.dataMessage = out.dataMessage || step.dataMessage;
        out.endless = out.endless || step.endless;
        if (step.switchToBaud > 0)
            out.switchToBaud = step.switchToBaud;
        if (step.hangUpAfterMs >= 0)
            out.hangUpAfterMs = step.hangUpAfterMs;
        out.text += step.text;
    };
    for (const char raw : chars) {
        const char c = static_cast<char>(raw & 0x7F);
        // NAK and ACK count as messages of their own only between messages. Within one they are
        // ordinary bytes, for instance a check character that happens to have that value.
        const bool between = m_pending.empty();
        if (between && c == NAK) {
            // The client did not take the last message: it comes again.
            if (!m_last.text.empty()) {
                ++m_repeats;
                add(m_lastBody.empty() ? m_last : dataMessage(m_lastBody, m_lastEnd));
            }
            continue;
        }
        if (between && c == ACK && m_state == State::Authorised && !m_blocks.empty()) {
            add(withNoiseAt(NoiseGap::BetweenBlocks, nextBlock()));
            continue;
        }
        m_pending += c;
        for (;;) {
            Output step;
            // The state is looked at again for each message, since the one before may have
            // switched from lines to frames.
            if (m_state == State::Idle || m_state == State::AwaitOption) {
                const size_t lf = m_pending.find('\n');
                if (lf == std::string::npos)
                    break;
                const std::string line = m_pending.substr(0, lf + 1);
                m_pending.erase(0, lf + 1);
                step = handleLine(line);
            } else {
                const size_t soh = m_pending.find(SOH);
                if (soh == std::string::npos) {
                    // Bytes outside a frame are thrown away at once; left in m_pending, they would
                    // keep a following NAK or ACK from being recognised.
                    m_pending.clear();
                    break;
                }
                m_pending.erase(0, soh);
                const size_t etx = m_pending.find(ETX);
                // A frame is complete once the byte after ETX is there. That check character can
                // have any value, so it is found by its position.
                if (etx == std::string::npos || etx + 1 >= m_pending.size())
                    break;
                const std::string frame = m_pending.substr(0, etx + 2);
                m_pending.erase(0, etx + 2);
                step = handleCommand(frame);
            }
            add(step);
        }
    }
    return out;
}

// Answers a sign-on or an option select; other lines get no answer and leave the state alone.
MeterProtocol::Output MeterProtocol::handleLine(const std::string &line)
{
    // The request may stand anywhere in the line, so wake-up characters before it do no harm.
    // "/?123!" gives the address "123"; an empty address speaks to any meter.
    const size_t request = line.find("/?");
    if (request != std::string::npos) {
        const size_t bang = line.find('!', request);
        if (bang == std::string::npos)
            return {};
        const std::string address = line.substr(request + 2, bang - request - 2);
        if (!address.empty() && address != m_identity.serial) {
            m_state = State::Idle; // another meter on the bus is meant
            return {};
        }
        ++m_signOns;
        m_blocks.clear();
        if (!m_faults->gatewayText.empty()) {
            m_state = State::Idle;
            return remember(text(m_faults->gatewayText + "\r\n"));
        }
        m_state = State::AwaitOption;
        // This noise becomes part of the remembered text, so unlike that of withNoiseAt() it comes
        // again on a NAK.
        const std::string noise = m_faults->noiseAt == NoiseGap::BeforeIdentification ? m_faults->lineNoise : "";
        return remember(text(noise + "/" + m_identity.manufacturer + m_identity.baudLetter + m_identity.model + "\r\n"));
    }
    // The line reads ACK, protocol character, rate letter, mode. For ACK "051" line[2] is '5',
    // meaning 9600 baud, and line[3] is '1', programming mode.
    if (m_state != State::AwaitOption || line.size() < 4 || line[0] != ACK)
        return {};
    if (m_faults->strictOptionSelect && line[2] != m_identity.baudLetter)
        return {}; // a rate it did not offer: it waits on, as for a garbled line
    const char mode = line[3];
    m_lastMode = mode;
    Output out;
    if (mode == '1') {
        m_state = State::Programming;
        // The check covers everything after SOH up to and including ETX, the same range
        // handleCommand() verifies.
        const std::string body = std::string("P0") + STX + "(" + m_faults->promptOperand + ")" + ETX;
        out = remember(text(std::string(1, SOH) + body + static_cast<char>(bcc(body))));
    } else {
        // A readout ends the session, so the next thing expected is a sign-on. An unknown mode
        // falls back to the start as well, without an answer.
        m_state = State::Idle;
        if (mode != '0' && mode != '3' && mode != '7')
            return {};
        out = dataMessage(readout(mode));
    }
    // The meter answers at the rate of the letter the client acknowledged.
    out.switchToBaud = baudOfLetter(line[2]);
    // Rate and noise go into the returned copy, after the answer was stored, so a repeat asks for
    // no second change of rate.
    return withNoiseAt(NoiseGap::AfterIdentification, out);
}

// Expects a whole frame from feed(): SOH, command, optional STX and data, ETX, check character.
// ETX is therefore the last byte but one; in the five bytes of a B0 frame it has index 3, and the
// check runs over the three bytes from index 1.
MeterProtocol::Output MeterProtocol::handleCommand(const std::string &frame)
{
    const size_t etx = frame.size() - 2;
    if (bcc(frame.substr(1, etx)) != static_cast<std::uint8_t>(frame.back()))
        return remember(text(std::string(1, NAK)));
    const std::string command = frame.substr(1, 2);
    const size_t stx = frame.find(STX);
    const std::string data = stx == std::string::npos ? std::string() : frame.substr(stx + 1, etx - stx - 1);
    const bool authorised = m_state == State::Authorised;

    if (command == "B0") {
        reset();
        return {};
    }
    if (command == "P1") {
        // The parentheses are part of the comparison, so a password without them is wrong.
        // nakEveryPassword makes any password count as wrong, and wrongPassword then picks the
        // reply.
        const bool right = data == "(" + m_identity.password + ")" && !m_faults->nakEveryPassword;
        if (right) {
            m_state = State::Authorised;
            return withNoiseAt(NoiseGap::BeforeAck, remember(text(std::string(1, ACK))));
        }
        switch (m_faults->wrongPassword) {
        case WrongPasswordReply::Break:
            reset();
            // 'q' is 0x71, the check character of "B0" with ETX. The text is not remembered, so
            // after this break a NAK gets no answer.
            return text(std::string(1, SOH) + "B0" + ETX + 'q');
        case WrongPasswordReply::Error:
            return dataMessage("(ERROR)");
        case WrongPasswordReply::Nak:
            break;
        }
        return remember(text(std::string(1, NAK)));
    }
    // Placed after B0 and P1, so a client can still log in and sign off while its reads and writes
    // go unanswered.
    if (m_faults->silentToCommands)
        return {};
    // "1.8.0()" splits into address "1.8.0" and operand "()". Without a parenthesis the whole data
    // is the address and the operand is empty, which a write refuses with NAK.
    const size_t paren = data.find('(');
    const std::string address = data.substr(0, paren);
    const std::string operand = paren == std::string::npos ? std::string() : data.substr(paren);
    if (command == "R5" || command == "R1") {
        if (!authorised || m_faults->errorReply)
            return dataMessage("(ERROR)");
        if (address == "_RSE")
            return dataMessage("_RSE(" + m_identity.relayState + ")");
        // Generated tables come before the registers, so a value written to such an address does
        // not replace its table.
        std::string body;
        if (address == "P.01" || address == "P.02")
            body = profile(address, operand);
        else if (address == "P.200" || address == "P.210" || address == "P.211")
            body = eventLog(address);
        if (!body.empty())
            return m_faults->partialBlockBytes > 0 ? partialBlocks(body) : dataMessage(body);
        const auto it = m_registers.find(address);
        if (it == m_registers.end())
            return dataMessage("(ERROR)");
        return dataMessage(address + "(" + it->second + ")");
    }
    if (command == "W5" || command == "W1") {
        if (!authorised)
            return remember(text(std::string(1, NAK)));
        const size_t close = operand.find(')');
        if (operand.empty() || close == std::string::npos)
            return remember(text(std::string(1, NAK)));
        // The value is what stands between the first pair of parentheses, "(1)" giving "1". It is
        // stored unchecked, and a new address creates a register.
        const std::string value = operand.substr(1, close - 1);
        if (address == "_RSE")
            m_identity.relayState = value;
        else
            m_registers[address] = value;
        return remember(text(std::string(1, ACK)));
    }
    return remember(text(std::string(1, NAK)));
}

// Mode '7' lists momentary values; '0' and '3' list energy totals, with two more lines for '3'.
// Apart from the time lines the measured values are constants, so tests can compare them exactly.
std::string MeterProtocol::readout(char mode) const
{
    const std::time_t now = meterTime();
    std::string s;
    s += "0.0.0(" + m_identity.serial + ")\r\n";
    s += "0.9.1(" + stamp(now, "%H:%M:%S") + ")\r\n";
    s += "0.9.2(" + stamp(now, "%y-%m-%d") + ")\r\n";
    if (mode == '7') {
        s += "32.7.0(230.1*V)\r\n52.7.0(229.8*V)\r\n72.7.0(231.0*V)\r\n";
        s += "31.7.0(001.25*A)\r\n51.7.0(000.98*A)\r\n71.7.0(001.02*A)\r\n14.7.0(50.0*Hz)\r\n";
    } else {
        // The three tariff values below add up to this total: 100.001 + 20.002 + 3.453 = 123.456.
        s += "1.8.0(" + fixed(123.456, 3) + "*kWh)\r\n";
        s += "1.8.1(" + fixed(100.001, 3) + "*kWh)\r\n";
        s += "1.8.2(" + fixed(20.002, 3) + "*kWh)\r\n";
        s += "1.8.3(" + fixed(3.453, 3) + "*kWh)\r\n";
        s += "2.8.0(" + fixed(0.0, 3) + "*kWh)\r\n";
        if (mode == '3') {
            s += "5.8.0(" + fixed(12.5, 3) + "*kvarh)\r\n";
            s += "8.8.0(" + fixed(1.25, 3) + "*kvarh)\r\n";
        }
        s += "96.1.0(" + m_identity.serial + ")\r\n";
        s += "F.F.0(00000000)\r\n";
    }
    for (int i = 0; i < m_identity.tabloFillerLines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "96.99.%d(%024d)\r\n", i, i);
        s += line;
    }
    s += "!\r\n";
    return s;
}

std::string MeterProtocol::profile(const std::string &address, const std::string &operand) const
{
    constexpr int periodMin = 15;
    // Whole division rounds down to the quarter hour: 10:07 becomes 10:00.
    const std::time_t now = meterTime() / (periodMin * 60) * (periodMin * 60);
    std::time_t from = -1, to = now;
    // Operand: "(from;to)" and, for the energy table, channel codes "(1.29)(2.29)".
    std::vector<std::string> channels;
    // At least one channel exists even if the identity asks for none, because channels[0] is
    // written below.
    for (int k = 1; k <= std::max(1, m_identity.profileChannels); ++k)
        channels.push_back(std::to_string(k) + ".5.0");
    std::string unit = "kW";
    if (operand.size() > 2 && operand[0] == '(') {
        const size_t semi = operand.find(';');
        const size_t close = operand.find(')');
        // An empty or unreadable start gives -1, which is replaced further down; an unreadable end
        // leaves the current period in place.
        from = parseStamp(operand.substr(1));
        if (semi != std::string::npos && semi < close) {
            const std::time_t end = parseStamp(operand.substr(semi + 1));
            if (end > 0)
                to = end;
        }
        const size_t second = operand.find('(', close);
        if (second != std::string::npos) {
            const size_t secondClose = operand.find(')', second);
            const size_t third = operand.find('(', secondClose);
            // Channel codes in the operand replace the default names and change the unit to kWh. A
            // second code is used only if the meter has a second channel.
            channels[0] = operand.substr(second + 1, secondClose - second - 1);
            if (third != std::string::npos && channels.size() > 1)
                channels[1] = operand.substr(third + 1, operand.find(')', third) - third - 1);
            unit = "kWh";
        }
    }
    if (m_identity.profileWholeMemory)
        to = now;
    // Without a start, the range reaches back by the largest number of periods: 96 of them are 24
    // hours.
    if (from < 0 || m_identity.profileWholeMemory)
        from = to - static_cast<std::time_t>(m_identity.profileMaxPeriods) * periodMin * 60;
    // Rounds up, so that no period before the requested start is sent: 10:07 becomes 10:15, while
    // 10:00 stays.
    from = (from + periodMin * 60 - 1) / (periodMin * 60) * (periodMin * 60);
    std::string headerTail = ")(00)(15)(" + std::to_string(channels.size()) + ")";
    for (const std::string &channel : channels)
        headerTail += "(" + channel + ")(" + unit + ")";
    headerTail += "\r\n";
    std::string s;
    int n = 0;
    // Equal to neither season value, so the first period always opens a block with a header.
    int season = -1;
    for (std::time_t t = from; t <= to && n < m_identity.profileMaxPeriods; t += periodMin * 60, ++n) {
        // A new block at the start and wherever the clock changes between
        // summer and winter time, as meters do, and after every so many
        // periods when asked to.
        const int summer = isSummerTime(t) ? 1 : 0;
        // With profileBlockPeriods 10, new headers come before periods 10, 20 and so on, counted
        // from 0.
        const bool blockFull = m_identity.profileBlockPeriods > 0 && n > 0 && n % m_identity.profileBlockPeriods == 0;
        if (summer != season || blockFull) {
            s += address + "(" + meterStamp(t) + headerTail;
            season = summer;
        }
        for (size_t k = 0; k < channels.size(); ++k) {
            // Values depend on the position in the answer, not on the time, so a test can work
            // them out: period 41 gives 0.1 + 1 * 0.01 in the first channel and 6 * 0.001 in the
            // second, sent as "(00.110)(00.006)".
            const double value = k == 0 ? 0.1 + (n % 40) * 0.01 : k == 1 ? (n % 7) * 0.001 : ((n + int(k)) % 50) * 0.01;
            char field[32];
            std::snprintf(field, sizeof field, "(%06.3f)", value);
            s += field;
        }
        s += "\r\n";
    }
    // A start after the end still yields a header. An empty text would make handleCommand() look
    // for a register of that name instead.
    if (n == 0)
        s = address + "(" + meterStamp(from) + headerTail; // a block without periods
    return s;
}

// Three made-up events, 3, 2 and 1 days old, oldest first, with the codes 03, 02 and 01. Days are
// taken as 86400 seconds, so the local hour shifts across a clock change.
std::string MeterProtocol::eventLog(const std::string &address) const
{
    const std::time_t now = meterTime();
    std::string s;
    for (int i = 3; i >= 1; --i) {
        s += address + "(" + meterStamp(now - i * 86400) + ")(0" + std::to_string(i) + ")(00)(0)\r\n";
    }
    return s;
}

// A clock set in the identity stands still, which makes stamps and profiles repeatable; 0 means
// the system time.
std::time_t MeterProtocol::meterTime() const
{
    return m_identity.clock != 0 ? m_identity.clock : std::time(nullptr);
}
