#include "comm/serial_kanal_texts.h"

#include <array>

namespace {

struct Texts
{
    const char16_t *tr;
    const char16_t *en;
    const char16_t *de;
};

// In the order of SerialKanalText.
constexpr std::array<Texts, 14> kTexts = {{
    {u"Haberleme Kanali Acildi", u"Communication Channel Opened", u"Kommunikationskanal geoffnet"},
    {u"Haberleme Kanali Kapandi", u"Communication Channel Closed", u"Kommunikationskanal geschlossen"},
    {u"Okuma Zaman asimi.. ", u"ReadOut Timeout.. ", u"Lesen Timeout .. "},
    {u"Tablo Okuma Basladi", u"Readout Started", u"Auslesung Starten"},
    {u"Tablo Okuma Sonu", u"End of Readout", u"Ende der Auslesung"},
    {u"Tarih araligindaki baslangic yanlis, daha yakin tarih secin",
     u"Starting Date problem - please select closer date",
     u"Startdatum Problem - wahlen Sie naheres Datum"},
    {u"Sifreyi kontrol ediniz", u"Please check password", u"Bitte Passwort pruefen"},
    {u"Sifre Basarili", u"Password OK!", u""},
    {u"Sifre Basarili!", u"Password OK!", u""},
    {u"Komut Hatasi", u"Command Denied", u""},
    {u"Ayar basarili - OK", u"Setting OK", u""},
    {u"LP Okuma Basladi", u"LP Reading Started", u""},
    {u"LP Okuma Bitiriliyor", u"LP Reading Ending", u""},
    {u"Okumayı Tekrarlayiniz", u"Retry reading", u""},
}};

} // namespace

QString serialKanalText(SerialKanalText id, int dil)
{
    const Texts &t = kTexts.at(size_t(id));
    switch (dil) {
    case 0:
        return QString::fromUtf16(t.tr);
    case 1:
        return QString::fromUtf16(t.en);
    case 2:
        return QString::fromUtf16(t.de);
    default:
        return {};
    }
}
