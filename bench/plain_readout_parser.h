#pragma once

// The floor of parsing for the readings benchmark, written apart from the
// station's parser so that the two can be checked against each other record
// for record.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace plain_readout {

// The channels of the benchmark's load profile.
constexpr int kChannels = 16;

// A plain parser of the same text, the floor of parsing: one pass over the
// bytes, string views into the text, numbers read in place. It keeps the
// same parts of every index line as the station's parser, so that both give
// the same records.
struct PlainIndexRecord
{
    std::string_view A, A1, A1a, A1b, A1c, A2, B, B1, B2, C, D;
    bool hasValue = false;
};

// A profile period as the plain parser reads it: its time as stored
// ("yyyy-mm-dd hh:mm:ss") and its values.
struct PlainPeriod
{
    std::string time;
    double values[kChannels] = {};
};

struct PlainParse
{
    std::vector<PlainIndexRecord> index;
    std::vector<PlainPeriod> periods;
};

template <typename Line>
inline void plainLines(std::string_view text, Line &&take)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c > '\r' || (c != '\r' && c != '\n'))
            continue;
        take(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        take(text.substr(start));
}

// One pass over the line: the address up to the first "(" with the first
// of each of its marks, then the first three "(" and ")".
inline PlainIndexRecord plainIndexLine(std::string_view line)
{
    constexpr size_t none = std::string_view::npos;
    size_t star = none, amp = none, dash = none, colon = none;
    size_t opens[3];
    size_t closes[3];
    int no = 0;
    int nc = 0;
    const char *chars = line.data();
    const size_t size = line.size();
    size_t i = 0;
    for (; i < size; ++i) {
        const char c = chars[i];
        if (c == '(')
            break;
        if (c == '*' && star == none)
            star = i;
        else if (c == '&' && amp == none)
            amp = i;
        else if (c == '-' && dash == none)
            dash = i;
        else if (c == ':' && colon == none)
            colon = i;
        else if (c == ')' && nc < 3)
            closes[nc++] = i;
    }
    PlainIndexRecord r;
    r.hasValue = i < size;
    const std::string_view a = r.hasValue ? line.substr(0, i) : std::string_view();
    for (; i < size && (no < 3 || nc < 3); ++i) {
        if (chars[i] == '(' && no < 3)
            opens[no++] = i;
        else if (chars[i] == ')' && nc < 3)
            closes[nc++] = i;
    }
    if (!r.hasValue)
        star = amp = dash = colon = none;
    const size_t suffix = std::min(star, amp);
    r.A = a;
    r.A1 = suffix == none ? std::string_view() : a.substr(0, suffix);
    r.A1a = dash == none ? std::string_view() : a.substr(0, dash);
    r.A1b = dash != none && colon != none && colon > dash ? a.substr(dash + 1, colon - dash - 1) : std::string_view();
    r.A2 = suffix == none ? a : a.substr(suffix + 1);
    if (suffix != none || (dash == none && colon == none)) {
        const size_t to = star != none && star > colon ? star : amp;
        r.A1c = colon != none && to != none && to > colon ? a.substr(colon + 1, to - colon - 1) : std::string_view();
    } else {
        r.A1c = colon == none ? a : a.substr(colon + 1);
    }
    std::string_view *fields[3] = {&r.B, &r.C, &r.D};
    for (int n = 0; n < 3; ++n) {
        if (n < no && n < nc && closes[n] > opens[n])
            *fields[n] = line.substr(opens[n] + 1, closes[n] - opens[n] - 1);
    }
    const size_t unit = r.B.find_first_of("*&");
    r.B1 = unit == none ? std::string_view() : r.B.substr(0, unit);
    r.B2 = unit == none ? r.B : r.B.substr(unit + 1);
    return r;
}

inline void plainIndex(std::string_view raw, std::vector<PlainIndexRecord> &out)
{
    out.clear();
    size_t begin = 0;
    while (begin < raw.size() && static_cast<unsigned char>(raw[begin]) <= 0x20)
        ++begin;
    const size_t lineEnd = raw.find_first_of("\r\n", begin);
    if (lineEnd == std::string_view::npos)
        return;
    const size_t rest = raw[lineEnd] == '\r' && lineEnd + 1 < raw.size() && raw[lineEnd + 1] == '\n' ? lineEnd + 2
                                                                                                      : lineEnd + 1;
    const size_t stx = raw.find_first_of("\x02\x1a", rest);
    const size_t bang = raw.find('!', rest);
    if (stx != std::string_view::npos && bang != std::string_view::npos && bang > stx)
        plainLines(raw.substr(stx + 1, bang - stx - 1),
                   [&out](std::string_view line) { out.push_back(plainIndexLine(line)); });
}

// Days since 1970-01-01 of a civil date, and the date of such a day count.
inline long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

inline void civilFromDays(long long z, int &y, int &m, int &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

inline int number(std::string_view text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The n-th bracketed field of a line (from 1).
inline std::string_view bracketField(std::string_view line, int n)
{
    size_t at = 0;
    for (int i = 1;; ++i) {
        const size_t open = line.find('(', at);
        if (open == std::string_view::npos)
            return {};
        const size_t close = line.find(')', open);
        if (close == std::string_view::npos)
            return {};
        if (i == n)
            return line.substr(open + 1, close - open - 1);
        at = close + 1;
    }
}

inline void putDigits(char *&out, int value, int width)
{
    for (int k = width - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
}

inline std::string timeText(long long secs)
{
    int y = 0, mo = 0, d = 0;
    civilFromDays(secs / 86400, y, mo, d);
    const int daySecs = static_cast<int>(secs % 86400);
    std::string text(19, ' ');
    char *out = text.data();
    putDigits(out, y, 4);
    *out++ = '-';
    putDigits(out, mo, 2);
    *out++ = '-';
    putDigits(out, d, 2);
    *out++ = ' ';
    putDigits(out, daySecs / 3600, 2);
    *out++ = ':';
    putDigits(out, daySecs / 60 % 60, 2);
    *out++ = ':';
    putDigits(out, daySecs % 60, 2);
    return text;
}

// A programming-mode profile readout in one pass: the data block after the
// acknowledged password request (ACK STX) up to ETX; a block header
// "P.01(zYYMMDDhhmmss)(status)(period)(n)..." sets the clock one period
// before its start, every period line moves it on by one period.
inline void plainProfile(std::string_view raw, std::vector<PlainPeriod> &out)
{
    out.clear();
    const size_t ack = raw.find("\x06\x02");
    if (ack == std::string_view::npos)
        return;
    const size_t etx = raw.find('\x03', ack + 2);
    const std::string_view block = raw.substr(ack + 2, etx == std::string_view::npos ? etx : etx - ack - 2);
    long long t = 0;
    long long step = 0;
    int channels = 0;
    plainLines(block, [&](std::string_view line) {
        if (line.empty())
            return;
        if (line[0] == 'P') {
            std::string_view stamp = bracketField(line, 1);
            if (stamp.size() == 13)
                stamp.remove_prefix(1); // the season digit
            if (stamp.size() != 12)
                return;
            step = 60LL * number(bracketField(line, 3));
            channels = std::min(number(bracketField(line, 4)), kChannels);
            t = daysFromCivil(2000 + number(stamp.substr(0, 2)), number(stamp.substr(2, 2)),
                              number(stamp.substr(4, 2))) * 86400 +
                number(stamp.substr(6, 2)) * 3600 + number(stamp.substr(8, 2)) * 60 + number(stamp.substr(10, 2)) -
                step;
        } else if (line[0] == '(' && step > 0) {
            t = (t + step - 1) / step * step + step;
            PlainPeriod period;
            period.time = timeText(t);
            size_t at = 0;
            for (int k = 0; k < channels; ++k) {
                const size_t open = line.find('(', at);
                const size_t close = line.find(')', open);
                std::from_chars(line.data() + open + 1, line.data() + close, period.values[k]);
                at = close + 1;
            }
            out.push_back(std::move(period));
        }
    });
}

} // namespace plain_readout
