#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The columns of the meter list, in the grid's order.
enum class MeterField {
    SerialNumber, Pws, Mult, ComType, TcpIpNo, TcpPortNo, Clist, EndBaud,
    MeterProducer, MeterModel, MeterCode, AboneNo, FirmaAdi, CepTel, KontakKisi, Eposta, Auto,
};

enum class MeterEditor {
    Text,          // free text, at most `maxLength` characters
    Masked,        // text shown as '*' (the meter password)
    Number,        // a real number (the multiplier)
    Port,          // a whole number 1 .. 65534
    FixedList,     // one of `items`
    FreeList,      // one of `items` or any text (the COM port; items filled at run time)
    BaudList,      // one of `items`, stored as an integer
    Check,         // a check box (automatic reading)
};

struct MeterColumn
{
    MeterField field;
    const char *fieldName;
    const char *designCaption; // UTF-8, the Turkish caption of the window's design
    int captionId;             // text table id: every language (first nine), or -1
    int otherLanguagesId;      // text table id used for English and German only, or -1
    MeterEditor editor;
    int maxLength;             // 0: no limit
    QStringList items;
};

// The sixteen columns of the grid, then the automatic-reading switch `Auto`
// (until the group manager window exists it is the one place to set it).
std::span<const MeterColumn> meterColumns();
int meterColumnCount();
const MeterColumn &meterColumn(int column);
// The caption of a column in a language (0 Turkish, 1 English, 2 German).
QString meterColumnCaption(const MeterColumn &column, int dil);
