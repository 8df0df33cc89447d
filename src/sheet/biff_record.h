#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Record types of the Excel 97-2003 (BIFF8) workbook stream used here.
namespace Biff {
enum RecordType : std::uint16_t {
    Formula = 0x0006,
    Eof = 0x000A,
    CalcCount = 0x000C,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Row = 0x0208,
    Index = 0x020B,
    Array = 0x0221,
    Window2 = 0x023E,
    Rk = 0x027E,
    Style = 0x0293,
    Font = 0x0031,
    Table = 0x0236,
    Continue = 0x003C,
    Window1 = 0x003D,
    FilePass = 0x002F,
    DateMode = 0x0022,
    CodePage = 0x0042,
    ColInfo = 0x007D,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    DbCell = 0x00D7,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    RecalcId = 0x01C1,
    SharedFormula = 0x04BC,
    Format = 0x041E,
    Xf = 0x00E0,
    Bof = 0x0809,
};

// The largest data part of one record; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;

inline void putU8(QByteArray &out, unsigned value) { out.append(static_cast<char>(value & 0xFF)); }
inline void putU16(QByteArray &out, unsigned value)
{
    putU8(out, value);
    putU8(out, value >> 8);
}
inline void putU32(QByteArray &out, std::uint32_t value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}
void putDouble(QByteArray &out, double value);

// Appends the value of a number cell after its row, column and XF, and gives
// the record type: NUMBER, or for a value that is not finite (which no
// spreadsheet can hold) an error cell showing #NUM!.
std::uint16_t putNumberValue(QByteArray &out, double value);

inline unsigned u16At(const QByteArray &data, qsizetype at)
{
    return static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8);
}
inline std::uint32_t u32At(const QByteArray &data, qsizetype at)
{
    return u16At(data, at) | (static_cast<std::uint32_t>(u16At(data, at + 2)) << 16);
}
void setU16At(QByteArray &data, qsizetype at, unsigned value);
void setU32At(QByteArray &data, qsizetype at, std::uint32_t value);

// Pads a workbook stream with zero bytes to 4096 bytes: Excel reads the
// workbook only from the regular sectors of a compound file, not from the
// mini stream that holds shorter streams.
void padWorkbookStream(QByteArray &stream);

// Appends a whole record: type, length and data.
void appendRecord(QByteArray &stream, std::uint16_t type, const QByteArray &data);

// True when every character fits the compressed (8-bit) string form.
bool fitsCompressed(const QString &text);
// A string with a 16-bit (long) or 8-bit (short) character count, its option
// byte and its characters, compressed when they allow.
QByteArray unicodeString16(const QString &text);
QByteArray unicodeString8(const QString &text);

// Where a string of the shared string table starts: the record (an index
// into the SST and CONTINUE data) and the offset in that record's data.
struct SharedStringStart
{
    size_t record = 0;
    qsizetype offset = 0;
};

// Appends one string to the data of an SST and its CONTINUE records, starting
// a new record where its count and option byte (with one character) do not
// fit; characters go on in the next record after a repeated option byte.
SharedStringStart appendSharedString(std::vector<QByteArray> &records, const QString &text);
} // namespace Biff
