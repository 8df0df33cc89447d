/*
 * Holds the one table that describes the meter list's columns and gives access to it by index. A
 * row's place in the table is its column number, so moving a row moves the column for every caller
 * that works by index. Captions are resolved separately by language, with the table's own text as
 * the last resort.
 */
#include "app/meters/meter_columns.h"

#include "util/lang_res.h"

#include <array>

namespace {

const QStringList kComTypes{QStringLiteral("TCPIP"), QStringLiteral("Optic"), QStringLiteral("RS232"),
                            QStringLiteral("RS485")};
const QStringList kBauds{QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("1200"),
                         QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
                         QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                         QStringLiteral("115200")};

// Built on the first call and kept until the program ends, so the references and spans handed out
// stay valid. The array size must follow the number of rows: one row too many does not compile,
// and one too few leaves an empty column at the end.
const std::array<MeterColumn, 17> &columns()
{
    static const std::array<MeterColumn, 17> table{{
        {MeterField::SerialNumber, "SerialNumber", "Seri Numarası", 153, -1, MeterEditor::Text, 8, {}},
        {MeterField::Pws, "Pws", "Şifre", 184, -1, MeterEditor::Masked, 8, {}},
        {MeterField::Mult, "Mult", "Çarpan", 185, -1, MeterEditor::Number, 0, {}},
        {MeterField::ComType, "ComType", "Çıkış", 419, -1, MeterEditor::FixedList, 6, kComTypes},
        {MeterField::TcpIpNo, "TcpIpNo", "Tcp IpNo", 424, -1, MeterEditor::Text, 60, {}},
        {MeterField::TcpPortNo, "TcpPortNo", "TCP Port", 425, -1, MeterEditor::Port, 0, {}},
        {MeterField::Clist, "Clist", "COM Port", 426, -1, MeterEditor::FreeList, 250, {}},
        {MeterField::EndBaud, "EndBaud", "Hız", 154, -1, MeterEditor::BaudList, 0, kBauds},
        {MeterField::MeterProducer, "MeterProducer", "Marka", 420, -1, MeterEditor::FixedList, 60,
         {QStringLiteral("EMH")}},
        {MeterField::MeterModel, "MeterModel", "Model", -1, -1, MeterEditor::FixedList, 60,
         {QStringLiteral("LZQJ-XC"), QStringLiteral("LZQJ-SGM")}},
        {MeterField::MeterCode, "MeterCode", "Açıklama", 31, -1, MeterEditor::Text, 60, {}},
        {MeterField::AboneNo, "AboneNo", "Abone No", -1, 427, MeterEditor::Text, 60, {}},
        {MeterField::FirmaAdi, "FirmaAdi", "Firma Adı", -1, 428, MeterEditor::Text, 150, {}},
        {MeterField::CepTel, "CepTel", "Cep Tel", -1, 430, MeterEditor::Text, 500, {}},
        {MeterField::KontakKisi, "KontakKisi", "Kontak Kişi", -1, 429, MeterEditor::Text, 150, {}},
        {MeterField::Eposta, "Eposta", "E-posta", -1, 431, MeterEditor::Text, 500, {}},
        {MeterField::Auto, "Auto", "Otomatik Okuma", 167, -1, MeterEditor::Check, 0, {}},
    }};
    return table;
}

} // namespace

std::span<const MeterColumn> meterColumns()
{
    return columns();
}

int meterColumnCount()
{
    return static_cast<int>(columns().size());
}

// at() checks the range and throws std::out_of_range. A negative number turns into a huge index in
// the cast and is caught the same way.
const MeterColumn &meterColumn(int column)
{
    return columns().at(static_cast<std::size_t>(column));
}

// Tries captionId in every language first, then otherLanguagesId for languages 1 and 2 only, and
// falls back to the design caption. MeterModel has neither id, so it reads "Modell" in language 2
// and "Model" in the others.
QString meterColumnCaption(const MeterColumn &column, int dil)
{
    if (column.captionId >= 0)
        return langResText(static_cast<quint16>(column.captionId), dil);
    if (column.otherLanguagesId >= 0 && (dil == 1 || dil == 2))
        return langResText(static_cast<quint16>(column.otherLanguagesId), dil);
    // The one caption the text table has no entry for.
    if (column.field == MeterField::MeterModel && dil == 2)
        return QStringLiteral("Modell");
    // The design captions are UTF-8 bytes with Turkish letters, so they must be decoded as such.
    return QString::fromUtf8(column.designCaption);
}
